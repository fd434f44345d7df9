#include "tools/ziparchive/methods/sized_decoder.h"

#include <algorithm>

namespace ruk::tools::ziparchive::methods {

DecodeStatus SizedDecoder::Decode(std::span<std::uint8_t> out, std::size_t* produced) {
  *produced = 0;
  if (failed_) return failure_;
  const std::span<std::uint8_t> room =
      out.first(static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_left_)));
  std::size_t done = 0;
  bool ok = begun_ || size_left_ == 0 || Begin();
  begun_ = true;
  while (ok && done < room.size()) {
    if (copy_left_ > 0) {
      // Bytes before the start of the output are zeros, as the history starts.
      const std::size_t take = std::min<std::size_t>(copy_left_, room.size() - done);
      history_.CopyInto(copy_distance_, room.data() + done, take);
      done += take;
      copy_left_ -= static_cast<std::uint32_t>(take);
      continue;
    }
    ok = Step(room, &done);
  }
  size_left_ -= done;
  *produced = done;
  if (!ok) {
    failed_ = true;
    failure_ = in_.read_error() ? DecodeStatus::kReadError : DecodeStatus::kDamaged;
    // Every other failure gave its reason where it was found.
    if (failure_ == DecodeStatus::kDamaged) SetReason("stream ends before its declared size");
    return failure_;
  }
  return size_left_ == 0 ? DecodeStatus::kEnd : DecodeStatus::kMore;
}

}  // namespace ruk::tools::ziparchive::methods
