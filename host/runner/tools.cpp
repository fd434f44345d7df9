#include "host/runner/tools.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <memory>

#include "base/ascii.h"

namespace ruk::host::runner {

namespace {

// The word without a program extension, upper-cased.
std::string Stem(std::string_view word) {
  std::string upper = base::AsciiUpper(word);
  for (std::string_view extension : {".COM", ".EXE", ".BAT"}) {
    if (upper.size() > extension.size() && upper.ends_with(extension)) {
      return upper.substr(0, upper.size() - extension.size());
    }
  }
  return upper;
}

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> FindTool(const std::string& tools_directory, std::string_view word) {
  if (tools_directory.empty()) return std::nullopt;
  if (word.empty() || word.find_first_of("/\\:") != std::string_view::npos) return std::nullopt;
  const std::string wanted = Stem(word);
  if (wanted.empty() || wanted == "." || wanted == "..") return std::nullopt;
  std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(tools_directory.c_str()), closedir);
  if (!directory) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = readdir(directory.get())) {
    const std::string name = entry->d_name;
    if (Stem(name) != wanted) continue;
    const std::string path = tools_directory + "/" + name;
    // Several spellings: the smallest name wins, so the choice never depends on the order
    // the directory is read in.
    if (IsExecutableFile(path) && (!best || path < *best)) best = path;
  }
  return best;
}

std::string DefaultToolsDirectory() {
  std::array<char, 4096> buffer{};
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  // Unknown: no tools at all, rather than a directory relative to the current one.
  if (n <= 0 || buffer[0] != '/') return "";
  std::string exe(buffer.data(), static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : exe.substr(0, slash);
  return directory + "/../libexec/ruk";
}

}  // namespace ruk::host::runner
