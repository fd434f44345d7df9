// Fuzz target for DOS path resolution, with drive C: rooted at a temporary tree. The first
// byte chooses the current directory; the rest is the DOS path. A resolved path is the
// drive root or lies below it with no "." or ".." left in it (a device's host file apart),
// and a path that exists comes back from its own DOS path.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "host/dos_view.h"
#include "host/dosview/paths.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using ruk::fuzz::Check;
namespace dosview = ruk::host::dosview;

// Plain names, names in two cases and names that only have an alias; no links.
struct Tree {
  std::string root;
  Tree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ruk-fuzz-XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr, "the temporary drive can be made");
    root = std::filesystem::canonical(pattern).string();
    for (const char* dir : {"ZIPS", "ZIPS/inner", "sub dir", "sub dir/Deeper Level"}) {
      std::filesystem::create_directory(root + "/" + dir);
    }
    for (const char* file : {"data.zip", "DATA.ZIP", "My Archive 2024.zip", "ZIPS/a.zip",
                             "ZIPS/inner/Long Name.txt", "sub dir/x"}) {
      std::ofstream(root + "/" + file) << "x";
    }
  }
  ~Tree() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};

bool InsideDrive(const std::string& path, const std::string& root) {
  if (path == root) return true;
  if (!path.starts_with(root + "/")) return false;
  const std::string_view below = std::string_view(path).substr(root.size() + 1);
  std::size_t start = 0;
  while (start <= below.size()) {
    std::size_t end = below.find('/', start);
    if (end == std::string_view::npos) end = below.size();
    const std::string_view component = below.substr(start, end - start);
    if (component.empty() || component == "." || component == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const Tree tree;
  static const char* const kCurrent[] = {"", "/ZIPS", "/ZIPS/inner", "/sub dir/Deeper Level"};
  dosview::SetDriveRoot(tree.root);
  Check(chdir((tree.root + kCurrent[data[0] % 4]).c_str()) == 0, "the current directory is set");
  const std::string_view dos_path(reinterpret_cast<const char*>(data + 1), size - 1);

  const auto host_path = dosview::ToHostPath(dos_path);
  if (!host_path) return 0;
  const dosview::Device device = dosview::DeviceOf(dosview::SplitLast(dos_path).last);
  if (device != dosview::Device::kNone) {
    Check((device == dosview::Device::kNul && *host_path == "/dev/null") ||
              (device == dosview::Device::kCon && *host_path == "/dev/tty"),
          "a device resolves to its host file");
    return 0;
  }
  Check(InsideDrive(*host_path, tree.root), "a resolved path stays inside the drive");

  struct stat info {};
  if (host_path->find('\0') != std::string::npos || lstat(host_path->c_str(), &info) != 0) {
    return 0;
  }
  const auto own_dos_path = dosview::ToDosPath(*host_path);
  Check(own_dos_path.has_value(), "a path inside the drive has a DOS path");
  Check(dosview::ToHostPath(*own_dos_path) == host_path,
        "an existing path comes back from its DOS path");
  return 0;
}
