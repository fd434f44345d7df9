/*
 * Makes one recvmsg call and unpacks the descriptors from its SCM_RIGHTS control messages into the
 * result beside the byte count.
 */
#include "base/descriptor_message.h"

#include <errno.h>
#include <sys/socket.h>

#include <cstring>

namespace ruk::base {

DescriptorMessage ReceiveWithDescriptors(int socket, std::span<char> into) {
  DescriptorMessage received;
  iovec data{into.data(), into.size()};
  // Room for eight descriptors in one control message.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 8)];
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  while ((received.got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
  }
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
       header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    // The payload length over the size of an int: with a 16-byte header and 4-byte ints, a
    // cmsg_len of 28 gives 3 descriptors.
    const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int fd = -1;
      // Copied as bytes, since CMSG_DATA is not promised to be aligned for an int.
      std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
      received.fds.push_back(fd);
    }
  }
  received.truncated = (message.msg_flags & MSG_CTRUNC) != 0;
  return received;
}

}  // namespace ruk::base
