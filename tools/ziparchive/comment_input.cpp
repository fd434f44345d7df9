#include "tools/ziparchive/comment_input.h"

#include <cerrno>

#include "base/read_all.h"

namespace ruk::tools::ziparchive {

base::Result<std::string> ReadComment(int fd) {
  // Ctrl+Z ends the comment, as it ends a DOS text file; the input is not waited on past it.
  constexpr int kEndMark = 0x1a;
  std::string text;
  const int error_number = base::ReadAll(fd, kMaxComment, text, kEndMark);
  if (error_number == EFBIG) return base::Failure{EFBIG, "the comment is longer than 65535 bytes"};
  if (error_number != 0) return base::ErrnoFailure(error_number, "cannot read the comment");
  return text;
}

}  // namespace ruk::tools::ziparchive
