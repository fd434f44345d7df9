// Fuzz target for the unarchiver over an archive made of the input, with small caps. It never
// writes outside its target directory, never more bytes or entries than the caps allow, never
// makes a link or a special file, and always ends.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/fuzz/fuzz_check.h"
#include "tools/ziparchive/extract.h"

namespace {

using ruk::fuzz::Check;
namespace fs = std::filesystem;

constexpr std::uint64_t kMaxBytes = 256 * 1024;
constexpr std::uint64_t kMaxEntries = 64;

// Made once per process and shared by every input; the destructor takes the whole tree away at
// exit.
struct Place {
  fs::path root;
  Place() {
    // mkdtemp() writes the chosen name over the X's in place, so root is taken from the string
    // only after the call.
    std::string pattern = (fs::temp_directory_path() / "ruk-fuzz-extract-XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr, "the temporary directory can be made");
    root = pattern;
  }
  ~Place() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Place place;
  std::error_code ignored;
  // What an earlier input left here would otherwise count towards this one's totals.
  for (const auto& entry : fs::directory_iterator(place.root)) fs::remove_all(entry, ignored);
  const fs::path archive = place.root / "IN.ZIP";
  const fs::path target = place.root / "OUT";
  // The unnamed stream closes at the end of this statement, so the archive is complete on disk
  // before Extract() opens it.
  std::ofstream(archive, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  ruk::tools::ziparchive::ExtractOptions options;
  // The option comes from the last byte, which also stays in the archive: 01h keeps directories,
  // 02h does not. Empty input has no last byte to read.
  options.keep_directories = size > 0 && (data[size - 1] & 1) != 0;
  options.quiet = true;
  options.max_total_bytes = kMaxBytes;
  options.max_entries = kMaxEntries;
  ruk::tools::ziparchive::Extract(archive.string(), target.string(), options,
                                  [](const std::string&) {});

  for (const auto& entry : fs::directory_iterator(place.root)) {
    const std::string name = entry.path().filename().string();
    Check(name == "IN.ZIP" || name == "OUT", "nothing is made beside the target directory");
  }
  // symlink_status() does not follow links, so even a dangling link at OUT counts as present and
  // fails the next check.
  if (!fs::exists(fs::symlink_status(target))) return 0;
  Check(fs::is_directory(fs::symlink_status(target)), "the target is a directory");
  std::uint64_t bytes = 0, files = 0;
  for (auto it = fs::recursive_directory_iterator(target); it != fs::recursive_directory_iterator();
       ++it) {
    const auto status = it->symlink_status();
    Check(fs::is_regular_file(status) || fs::is_directory(status),
          "only files and directories are made");
    if (fs::is_regular_file(status)) {
      bytes += fs::file_size(it->path());
      ++files;
    }
  }
  Check(bytes <= kMaxBytes, "no more bytes than the cap");
  // Directories are not counted here; exactly 64 files still pass.
  Check(files <= kMaxEntries, "no more files than the cap");
  return 0;
}
