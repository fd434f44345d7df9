/*
 * Splits a path into components and has them walked from / or the current directory, then turns a
 * failed walk into a message naming the path as far as it got.
 */
#include "tools/ziparchive/target_directory.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "base/display_text.h"

namespace ruk::tools::ziparchive {

base::Result<base::UniqueFd> OpenTargetDirectory(const std::string& path) {
  if (path.empty()) return base::Failure{0, "no target directory named"};
  std::vector<std::string> components;
  for (std::size_t from = 0; from < path.size();) {
    std::size_t end = path.find('/', from);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(from, end - from);
    from = end + 1;
    // "a//./b/" leaves just a and b; ".." is kept as a component.
    if (!part.empty() && part != ".") components.push_back(std::move(part));
  }
  const bool absolute = path.front() == '/';
  base::UniqueFd start(open(absolute ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!start.Valid()) return base::ErrnoFailure(errno, "cannot open the start");
  // A path such as "/" or "./" leaves nothing to walk, so the start itself is the target.
  if (components.empty()) return start;
  std::size_t reached = 0;
  base::UniqueFd directory =
      base::OpenDirectoryNoFollow(start.Get(), components, kMadeWhereMissing, &reached);
  if (directory.Valid()) return directory;
  // Saved first, since building the strings below may change errno.
  const int error_number = errno;
  std::string walked = absolute ? "/" : "";
  // With components a, b, c and `reached` 1, the message names a/b.
  for (std::size_t i = 0; i <= reached && i < components.size(); ++i)
    walked += (i > 0 ? "/" : "") + components[i];
  if (error_number == ENOTDIR || error_number == ELOOP)
    return base::Failure{
        error_number, base::EscapedForDisplay(walked) + ": not a directory (or a symbolic link)"};
  return base::Failure{error_number,
                       base::EscapedForDisplay(walked) + ": " + std::strerror(error_number)};
}

}  // namespace ruk::tools::ziparchive
