#include "host/dosview/drive.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "host/dos_view.h"

namespace ruk::host::dosview {
namespace {

std::string& Root() {
  static std::string root = "/";
  return root;
}

}  // namespace

Components SplitHostPath(const std::string& host_path) {
  Components parts;
  std::size_t start = 0;
  while (start <= host_path.size()) {
    std::size_t end = host_path.find('/', start);
    if (end == std::string::npos) end = host_path.size();
    if (end > start) parts.push_back(host_path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

void SetDriveRoot(std::string host_root) {
  // The real path, so that paths from getcwd() compare with it component by component.
  if (char* real = realpath(host_root.c_str(), nullptr)) {
    host_root = real;
    std::free(real);
  }
  while (host_root.size() > 1 && host_root.back() == '/') host_root.pop_back();
  if (host_root.empty()) host_root.assign(1, '/');
  Root() = std::move(host_root);
}

const std::string& DriveRoot() {
  return Root();
}

std::optional<std::string> CurrentHostDirectory() {
  // getcwd fails with ENOENT once the directory has been removed under us. Beyond PATH_MAX
  // the C library walks ".." itself and needs only a buffer long enough (ERANGE until then).
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      // The buffer is longer than the path, so it is cut at the terminating null.
      buffer.resize(std::char_traits<char>::length(buffer.c_str()));
      // Linux can report a directory outside the process's root with a path that starts
      // "(unreachable)"; that is not an absolute path and counts as unknown.
      if (buffer.empty() || buffer.front() != '/') return std::nullopt;
      return buffer;
    }
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

// Whole names are compared, not characters: under the root /srv/c, /srv/c/zips gives {zips},
// /srv/c gives an empty list and /srv/cd gives none. "." and ".." are not resolved here but
// compared like other names.
std::optional<Components> BelowRoot(const std::string& host_path) {
  const Components root = SplitHostPath(Root());
  Components path = SplitHostPath(host_path);
  if (path.size() < root.size()) return std::nullopt;
  for (std::size_t i = 0; i < root.size(); ++i) {
    if (path[i] != root[i]) return std::nullopt;
  }
  path.erase(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(root.size()));
  return path;
}

std::string HostPathOf(const Components& components) {
  std::string path = Root();
  for (const auto& component : components) {
    // A root of "/" already ends in a slash; a longer root has had its trailing ones removed.
    if (path.back() != '/') path.push_back('/');
    path += component;
  }
  return path;
}

bool IsDriveRoot(const std::string& host_path) {
  const auto below = BelowRoot(host_path);
  return below && below->empty();
}

}  // namespace ruk::host::dosview
