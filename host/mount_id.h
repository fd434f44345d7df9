#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <optional>

// Which mount an open file lies on, so that a walk over a tree it made can tell a directory
// mounted inside the tree (another filesystem, or a bind mount of the same one) from its
// own: the device alone tells a bind mount nothing. One system call, async-signal-safe.
namespace ruk::host {

// The mount of the object open at `fd` (with `name` in it when not empty, never following a
// link at its end). The kernel's mount id where it gives one; else the device, marked apart,
// so that two answers of one kernel always compare alike. None when it cannot be asked.
inline std::optional<std::uint64_t> MountIdAt(int fd, const char* name = "") {
  struct statx info {};
  const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
  if (syscall(SYS_statx, fd, name, flags, STATX_MNT_ID, &info) != 0) return std::nullopt;
  if ((info.stx_mask & STATX_MNT_ID) != 0) return info.stx_mnt_id;
  constexpr std::uint64_t kDeviceMark = std::uint64_t{1} << 63;
  return kDeviceMark | (std::uint64_t{info.stx_dev_major} << 32) | info.stx_dev_minor;
}

}  // namespace ruk::host
