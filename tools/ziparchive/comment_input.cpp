#include "tools/ziparchive/comment_input.h"

#include <cerrno>
#include <cstring>

#include "base/read_all.h"

namespace ruk::tools::ziparchive {

std::optional<std::string> ReadComment(int fd, std::string* failure) {
  // Ctrl+Z ends the comment, as it ends a DOS text file; the input is not waited on past it.
  constexpr int kEndMark = 0x1a;
  std::string text;
  const int error_number = base::ReadAll(fd, kMaxComment, text, kEndMark);
  if (error_number == EFBIG) {
    *failure = "the comment is longer than 65535 bytes";
    return std::nullopt;
  }
  if (error_number != 0) {
    *failure = std::string("cannot read the comment: ") + std::strerror(error_number);
    return std::nullopt;
  }
  return text;
}

}  // namespace ruk::tools::ziparchive
