#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Which filesystem object a DOS path names, so that a caller can tell later whether the
// entry at that path is still the one it saw, or another put in its place.
namespace ruk::host::dos {

struct Identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const Identity&, const Identity&) = default;
};

// The entry the path names, never following a symbolic link at its end (a link is
// identified as itself); none when nothing is there or the path does not resolve.
std::optional<Identity> IdentityOf(std::string_view dos_path);

}  // namespace ruk::host::dos
