#pragma once

#include <sys/types.h>

#include <span>
#include <vector>

namespace ruk::base {

// One read of a local socket: its bytes, and the descriptors the peer passed with them
// (close-on-exec, owned by the caller from then on), retrying after a signal.
struct DescriptorMessage {
  ssize_t got = -1;        // bytes read; 0 at the peer's end, -1 on an error (errno)
  std::vector<int> fds;    // as received, in order
  bool truncated = false;  // more descriptors were passed than fit: some are lost
};

DescriptorMessage ReceiveWithDescriptors(int socket, std::span<char> into);

}  // namespace ruk::base
