/*
 * Turns write calls that may stop short into all-or-error writes. WriteLoop drops the bytes
 * already taken and calls again with the rest; the two public functions differ only in the system
 * call they pass in.
 */
#include "base/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace ruk::base {
namespace {

// `write_some` writes what it can of the rest and returns write(2)'s result.
template <typename WriteSome>
int WriteLoop(std::string_view bytes, int fd, WriteSome write_some) {
  while (!bytes.empty()) {
    const ssize_t put = write_some(bytes);
    if (put > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(put));
      continue;
    }
    if (put == 0) return ENOSPC;
    const int error_number = errno;
    if (error_number == EINTR) continue;
    if (error_number == EAGAIN) {
      // Waits without a time limit for room; poll's own result is ignored because the next write
      // reports an error anyway.
      pollfd room{fd, POLLOUT, 0};
      (void)poll(&room, 1, -1);
      continue;
    }
    return error_number;
  }
  return 0;
}

}  // namespace

int WriteAll(int fd, std::string_view bytes) {
  return WriteLoop(bytes, fd,
                   [fd](std::string_view rest) { return ::write(fd, rest.data(), rest.size()); });
}

int WriteAllAt(int fd, std::string_view bytes, std::uint64_t offset) {
  const std::size_t total = bytes.size();
  // The position follows from what is left: with 100 bytes at offset 1000 and 60 remaining, the
  // next write goes to 1040.
  return WriteLoop(bytes, fd, [fd, offset, total](std::string_view rest) {
    return ::pwrite(fd, rest.data(), rest.size(),
                    static_cast<off_t>(offset + (total - rest.size())));
  });
}

}  // namespace ruk::base
