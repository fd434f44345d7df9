/*
 * Reads in chunks of up to 64 KiB, cuts a chunk at the stop byte, and appends what fits under the
 * limit.
 */
#include "base/read_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ruk::base {

int ReadAll(int fd, std::size_t max_bytes, std::string& bytes, int stop_byte) {
  char chunk[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    auto size = static_cast<std::size_t>(got);
    const void* mark = stop_byte >= 0 ? std::memchr(chunk, stop_byte, size) : nullptr;
    // Cut before the limit is checked, so bytes from the mark on do not count.
    if (mark != nullptr) size = static_cast<std::size_t>(static_cast<const char*>(mark) - chunk);
    // Bytes already in the string count: with max_bytes 10 and 8 held, a chunk of 5 adds 2 and
    // gives EFBIG.
    const std::size_t room = bytes.size() < max_bytes ? max_bytes - bytes.size() : 0;
    if (size > room) {
      bytes.append(chunk, room);
      return EFBIG;
    }
    bytes.append(chunk, size);
    if (mark != nullptr) return 0;
  }
}

}  // namespace ruk::base
