#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/extraction_depth.h"
#include "host/mount_id.h"

// A directory tree the program makes and removes itself (the scan's work directory), marked
// while it may exist, so that a way out by a signal removes what the normal way would have:
// the program ended in the middle of an extraction must not leave the tree behind. Only
// async-signal-safe calls; links are never followed, nothing outside the tree is touched, and
// a directory mounted in the tree (or on it) is left as it is, never entered.
namespace ruk::host::abandoned_tree {

inline std::atomic<int> g_parent{-1};  // the directory holding the tree
inline char g_name[256];

inline void Clear() {
  const int fd = g_parent.exchange(-1);
  if (fd >= 0) close(fd);
}

// Takes `parent_fd`; `name` is the tree's name in it.
inline void Mark(int parent_fd, const char* name) {
  Clear();
  if (std::strlen(name) >= sizeof g_name) {
    close(parent_fd);
    return;
  }
  std::memcpy(g_name, name, std::strlen(name) + 1);  // the length was checked above
  g_parent.store(parent_fd);
}

namespace detail {

struct LinuxDirent64 {
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

// Every level an extracted name may add below the tree, with room to spare.
constexpr std::size_t kMaxDepth = base::kMaxExtractedDepth + 16;
alignas(8) inline char g_buffers[kMaxDepth][4096];

inline void Empty(int fd, std::uint64_t mount, std::size_t depth);

// Whether the directory open at `fd` lies on `mount`, the tree's own.
inline bool OnMount(int fd, std::uint64_t mount) {
  const auto its = MountIdAt(fd);
  return its && *its == mount;
}

// Removes `name` in `fd`: a file unlinked, a directory of the tree's mount emptied and
// removed. True when it went.
inline bool RemoveEntry(int fd, const char* name, std::uint64_t mount, std::size_t depth) {
  if (unlinkat(fd, name, 0) == 0) return true;
  if (errno != EISDIR) return false;
  const int child = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (child < 0) return false;
  if (!OnMount(child, mount)) {
    close(child);
    return false;
  }
  Empty(child, mount, depth + 1);
  close(child);
  return unlinkat(fd, name, AT_REMOVEDIR) == 0;
}

// Removes every entry of one batch of `n` bytes read into `buffer`. True when one went.
inline bool RemoveBatch(int fd, const char* buffer, long n, std::uint64_t mount,
                        std::size_t depth) {
  bool removed = false;
  for (long at = 0; at < n;) {
    const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + at);
    at += entry->d_reclen;
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (RemoveEntry(fd, name, mount, depth)) removed = true;
  }
  return removed;
}

// Empties the open directory `fd`: files unlinked, directories emptied and removed. A pass
// that removed something is followed by another from the start, since removing entries
// while reading may make the directory skip some.
inline void Empty(int fd, std::uint64_t mount, std::size_t depth) {
  if (depth >= kMaxDepth) return;
  // A directory extracted without write permission is given it: the tree is the program's.
  struct stat info {};
  if (fstat(fd, &info) == 0 && (info.st_mode & S_IRWXU) != S_IRWXU) {
    fchmod(fd, (info.st_mode & 07777) | S_IRWXU);
  }
  char* buffer = g_buffers[depth];
  for (bool removed = true; removed;) {
    removed = false;
    lseek(fd, 0, SEEK_SET);
    for (;;) {
      const long n = syscall(SYS_getdents64, fd, buffer, sizeof g_buffers[depth]);
      if (n <= 0) break;
      if (RemoveBatch(fd, buffer, n, mount, depth)) removed = true;
    }
  }
}

}  // namespace detail

// Removes the marked tree when it is a directory on its parent's mount (a link of that
// name, or a directory mounted there, is left alone).
inline void Remove() {
  const int parent = g_parent.exchange(-1);
  if (parent < 0) return;
  const auto mount = MountIdAt(parent);
  const int fd = openat(parent, g_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    if (mount && detail::OnMount(fd, *mount)) {
      detail::Empty(fd, *mount, 0);
      unlinkat(parent, g_name, AT_REMOVEDIR);
    }
    close(fd);
  }
  close(parent);
}

}  // namespace ruk::host::abandoned_tree
