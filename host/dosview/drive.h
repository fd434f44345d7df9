#pragma once

#include <optional>
#include <string>
#include <vector>

// Drive C: as a host directory: host paths as components below the drive root and back.
namespace ruk::host::dosview {

using Components = std::vector<std::string>;

// The names between the slashes of a host path, empty ones dropped.
Components SplitHostPath(const std::string& host_path);

// The components of an absolute host path below the drive root; none when the path lies
// outside it.
std::optional<Components> BelowRoot(const std::string& host_path);
// The host path of components below the drive root.
std::string HostPathOf(const Components& components);
// True when the host path is the drive root itself (which has no "." and "..").
bool IsDriveRoot(const std::string& host_path);

}  // namespace ruk::host::dosview
