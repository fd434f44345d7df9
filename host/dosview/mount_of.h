#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Which mount a directory named by a DOS path lies on, so that a walk below a directory it
// made can leave alone what someone mounted inside it.
namespace ruk::host::dosview {

using MountId = std::uint64_t;

// The mount of the entry at `dos_path`, a link at its end taken as itself; none when nothing
// is there or the path does not resolve. Directories opened without following links.
std::optional<MountId> MountOf(std::string_view dos_path);

}  // namespace ruk::host::dosview
