#include "tools/ziparchive/target_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/ziparchive/shown_name.h"

namespace ruk::ziparchive {

int OpenOrMakeDirectory(int parent, const std::string& name) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno == ELOOP) errno = ENOTDIR;
    if (errno != ENOENT) return -1;
    if (mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) return -1;
  }
  return -1;
}

base::UniqueFd OpenTargetDirectory(const std::string& path, std::string* failure) {
  if (path.empty()) {
    *failure = "no target directory named";
    return {};
  }
  base::UniqueFd current(open(path.front() == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::string walked = path.front() == '/' ? "/" : "";
  std::size_t start = 0;
  while (current.Valid() && start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    walked += part;
    base::UniqueFd next(OpenOrMakeDirectory(current.Get(), part));
    const int error_number = errno;
    current = std::move(next);
    if (!current.Valid()) {
      *failure = ShownName(walked) + (error_number == ENOTDIR
                                          ? ": not a directory (or a symbolic link)"
                                          : std::string(": ") + std::strerror(error_number));
      return {};
    }
    walked += "/";
  }
  if (!current.Valid()) *failure = std::string("cannot open the start: ") + std::strerror(errno);
  return current;
}

}  // namespace ruk::ziparchive
