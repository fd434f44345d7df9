/*
 * Collects a comment from a descriptor chunk by chunk, until the input ends, a Ctrl-Z byte turns
 * up or the text passes the limit.
 */
#include "tools/ziparchive/comment_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ruk::tools::ziparchive {

std::optional<std::string> ReadComment(int fd, std::string* failure) {
  std::string text;
  char chunk[8192];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *failure = std::string("cannot read the comment: ") + std::strerror(errno);
      return std::nullopt;
    }
    if (got == 0) break;
    const auto size = static_cast<std::size_t>(got);
    const void* end_mark = std::memchr(chunk, 0x1a, size);
    const std::size_t used =
        end_mark ? static_cast<std::size_t>(static_cast<const char*>(end_mark) - chunk) : size;
    text.append(chunk, used);
    // Stopping here keeps endless input from filling memory: the text never grows past 65535 +
    // 8192 = 73727 bytes. Exactly 65535 bytes are still accepted.
    if (text.size() > kMaxComment) break;
    if (end_mark) break;
  }
  if (text.size() > kMaxComment) {
    *failure = "the comment is longer than 65535 bytes";
    return std::nullopt;
  }
  return text;
}

}  // namespace ruk::tools::ziparchive
