#include "host/dosview/paths.h"

#include <fcntl.h>

#include "host/dos_view.h"
#include "host/dosview/directory.h"
#include "host/dosview/no_follow.h"

namespace ruk::host::dosview {
namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

std::string WithoutBlanks(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out.push_back(c);
  }
  return out;
}

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// The directory that resolved components name, opened from the drive root one component at
// a time, so that no path is ever written whole. Names are looked up through a symbolic
// link, so that an operation can tell a path that crosses one (which it refuses when it
// opens its directory without following any) from a path that names nothing.
Fd OpenForLookup(const Components& components) {
  Fd directory(open(DriveRoot().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (const auto& component : components) {
    if (!directory.Valid()) break;
    directory = Fd(openat(directory.Get(), component.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  return directory;
}

// The walk along one path's components: what is resolved so far and where lookups stand.
// "." and ".." are taken by name even after a component that names nothing, so that a path
// never leaves the drive; lookups resume once the path is back among real names.
struct PathWalk {
  Resolved resolved;
  Fd directory;       // lookups start where the path does
  bool stale = true;  // `directory` does not stand for the components (yet, or after "..")
  std::size_t unresolved = 0;
  std::size_t host_only_at = 0;  // components.size() after a host-only component, else 0

  // The current directory is needed for a relative path, and for any path without a drive
  // letter: an unknown directory must never turn into the root. A relative path starts
  // with its components, and its lookups in the current directory itself.
  bool Start(bool has_drive, bool relative) {
    if (!has_drive || relative) {
      const auto current = CurrentHostDirectory();
      if (!current) return false;
      auto below = BelowRoot(*current);
      if (!below) return false;
      if (relative) {
        resolved.components = std::move(*below);
        directory = Fd(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
      }
    }
    stale = !directory.Valid();
    return true;
  }

  // False when the component is a device name, which no path may pass through.
  bool Take(const std::string& component) {
    if (component.empty() || component == ".") return true;
    if (component == "..") {
      Up();
      return true;
    }
    if (unresolved > 0) {
      resolved.components.push_back(component);
      ++unresolved;
      return true;
    }
    if (DeviceOf(component) != Device::kNone) return false;
    LookUp(component);
    return true;
  }

  void Up() {
    if (!resolved.components.empty()) resolved.components.pop_back();
    if (resolved.components.size() < host_only_at) host_only_at = 0;
    if (unresolved > 0) {
      --unresolved;
    } else {
      stale = true;
    }
  }

  void LookUp(const std::string& component) {
    if (stale) {
      directory = OpenForLookup(resolved.components);
      stale = false;
    }
    auto host_name = directory.Valid() ? LookupName(directory.Get(), component) : std::nullopt;
    if (host_name) {
      directory = Fd(openat(directory.Get(), host_name->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      resolved.components.push_back(std::move(*host_name));
      return;
    }
    if (directory.Valid() && IsHostOnlyName(directory.Get(), component)) {
      host_only_at = resolved.components.size() + 1;
    }
    resolved.components.push_back(component);
    ++unresolved;
  }
};

}  // namespace

std::optional<Resolved> Resolve(std::string_view dos_path) {
  std::string path = WithoutBlanks(dos_path);
  std::string_view rest = path;
  const bool has_drive = HasDrive(rest);
  if (has_drive) {
    if (rest[0] != 'C' && rest[0] != 'c') return std::nullopt;  // C: is the only drive
    rest.remove_prefix(2);
  }

  PathWalk walk;
  if (!walk.Start(has_drive, rest.empty() || !IsSeparator(rest.front()))) return std::nullopt;
  for (std::size_t start = 0; start <= rest.size();) {
    std::size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::string component(rest.substr(start, end - start));
    start = end + 1;
    if (!walk.Take(component)) return std::nullopt;
  }
  walk.resolved.complete = walk.unresolved == 0;
  walk.resolved.host_only = walk.host_only_at != 0;
  return std::move(walk.resolved);
}

std::optional<std::string> ToHostPath(std::string_view dos_path) {
  const std::string path = WithoutBlanks(dos_path);
  // A device in the last component: NUL and CON have host files, the others none.
  const SplitPath split = SplitLast(path);
  if (!split.last.empty() && DeviceOf(split.last) != Device::kNone) {
    switch (DeviceOf(split.last)) {
      case Device::kNul:
        return "/dev/null";
      case Device::kCon:
        return "/dev/tty";
      default:
        return std::nullopt;
    }
  }
  const auto resolved = Resolve(path);
  if (!resolved || resolved->host_only) return std::nullopt;
  return HostPathOf(resolved->components);
}

SplitPath SplitLast(std::string_view dos_path) {
  const std::string path = WithoutBlanks(dos_path);
  const std::size_t separator = path.find_last_of("\\/");
  if (separator != std::string::npos) {
    return {path.substr(0, separator + 1), path.substr(separator + 1)};
  }
  if (HasDrive(path)) return {path.substr(0, 2), path.substr(2)};
  return {"", path};
}

std::string DosPathOf(const Components& components) {
  std::string dos = "C:";
  // A name that is not plain needs its directory: its alias may have been moved there.
  Fd directory(open(DriveRoot().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (const auto& component : components) {
    dos += '\\';
    dos += directory.Valid() ? DosNameIn(directory.Get(), component) : DosName(component);
    if (directory.Valid()) {
      directory = Fd(openat(directory.Get(), component.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
  }
  if (components.empty()) dos += "\\";
  return dos;
}

std::optional<std::string> ToDosPath(const std::string& host_path) {
  const auto below = BelowRoot(host_path);
  if (!below) return std::nullopt;
  return DosPathOf(*below);
}

}  // namespace ruk::host::dosview
