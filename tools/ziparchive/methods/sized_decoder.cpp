#include "tools/ziparchive/methods/sized_decoder.h"

#include <algorithm>

namespace ruk::tools::ziparchive::methods {

DecodeStatus SizedDecoder::Fail() {
  failed_ = true;
  failure_ = in_.read_error() ? DecodeStatus::kReadError : DecodeStatus::kDamaged;
  if (failure_ != DecodeStatus::kDamaged) return failure_;
  // Every other failure gave its reason where it was found.
  switch (ending_) {
    case Ending::kDeclaredSize:
      SetReason("stream ends before its declared size");
      break;
    case Ending::kLastBlock:
      SetReason("stream ends inside a block");
      break;
    case Ending::kInput:
      break;  // its input may end anywhere: only a check fails it
  }
  return failure_;
}

DecodeStatus SizedDecoder::Decode(std::span<std::uint8_t> out, std::size_t* produced) {
  *produced = 0;
  if (failed_) return failure_;
  const std::span<std::uint8_t> room =
      out.first(static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_left_)));
  std::size_t done = 0;
  bool ok = begun_ || size_left_ == 0 || Begin();
  begun_ = true;
  while (ok) {
    if (copy_left_ > 0) WriteCopy(room, &done);
    if (done == room.size() || ended_) break;
    ok = Step(room, &done);
  }
  size_left_ -= done;
  *produced = done;
  // Where the input's end is the stream's, an archive that stopped being readable is not it.
  if (!ok || (ending_ == Ending::kInput && in_.read_error())) return Fail();
  return size_left_ == 0 || ended_ ? DecodeStatus::kEnd : DecodeStatus::kMore;
}

}  // namespace ruk::tools::ziparchive::methods
