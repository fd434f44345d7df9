// Fuzz target for the archiver's comment input. The first byte says how many times the
// rest is repeated (so that inputs pass the comment's limit); the text is read from a
// memory file. What comes back is exactly the input up to its first Ctrl-Z, and exists
// exactly when that is at most the limit; a refusal says why.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_check.h"
#include "tools/ziparchive/comment_input.h"

using ruk::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string piece(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string input;
  for (int i = 0; i <= data[0]; ++i) input += piece;
  const int fd = memfd_create("comment", MFD_CLOEXEC);
  Check(fd >= 0, "a memory file can be made");
  for (std::size_t put = 0; put < input.size();) {
    const ssize_t n = write(fd, input.data() + put, input.size() - put);
    Check(n > 0, "the memory file takes the input");
    put += static_cast<std::size_t>(n);
  }
  Check(lseek(fd, 0, SEEK_SET) == 0, "the memory file can be rewound");
  const ruk::base::Result<std::string> comment = ruk::tools::ziparchive::ReadComment(fd);
  close(fd);
  const std::string expected = input.substr(0, input.find('\x1a'));
  if (expected.size() <= ruk::tools::ziparchive::kMaxComment) {
    Check(comment.ok(), "a comment within the limit is taken");
    Check(*comment == expected, "the comment is the input up to its first Ctrl-Z");
  } else {
    Check(!comment.ok(), "a comment past the limit is refused");
    Check(comment.failure().errno_value == EFBIG, "refused for its size");
    Check(comment.failure().words == "the comment is longer than 65535 bytes",
          "the refusal says why");
  }
  return 0;
}
