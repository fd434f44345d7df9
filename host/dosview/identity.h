#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Which filesystem object a DOS path names, so that a caller can tell later whether the
// entry at that path is still the one it saw, or another put in its place.
namespace ruk::host::dosview {

// An inode number is soon given to a new entry once the old one is gone, so an identity
// tells entries apart only while the one it was taken from still exists; the kind of
// entry (directory, link, file) is part of it.
struct Identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t kind = 0;
  friend bool operator==(const Identity&, const Identity&) = default;
};

// The entry the path names, never following a symbolic link at its end (a link is
// identified as itself); none when nothing is there or the path does not resolve.
std::optional<Identity> IdentityOf(std::string_view dos_path);

}  // namespace ruk::host::dosview
