/*
 * Drives a decompression library's step function, Advance, over a 64 KiB input window until the
 * caller's buffer is full or the stream stops. Each round of Decode refills a used-up window,
 * takes one step, counts its output against the declared size and turns its result into a status.
 * Any status but kMore is kept, and later calls return it with no bytes.
 */
#include "tools/ziparchive/methods/bounded_stream.h"

#include <algorithm>

namespace ruk::tools::ziparchive::methods {
namespace {

constexpr std::size_t kWindow = std::size_t{64} << 10;

}  // namespace

BoundedStream::BoundedStream(RawInput& input, const EntryParameters& entry)
    : input_(input), window_(kWindow), remaining_(entry.uncompressed_size) {}

bool BoundedStream::Refill() {
  // An ended input still gives true, so Advance runs with input_ended set and can give output it
  // held back.
  if (in_left_ > 0 || input_ended_) return true;
  const std::ptrdiff_t got = input_.Read(window_);
  if (got < 0) return false;
  in_ = window_.data();
  in_left_ = static_cast<std::size_t>(got);
  input_ended_ = got == 0;
  return true;
}

std::optional<DecodeStatus> BoundedStream::Ending(Step step) {
  switch (step) {
    case Step::kEnd:
      return DecodeStatus::kEnd;
    case Step::kDamaged:
      return DecodeStatus::kDamaged;
    case Step::kTooLarge:
      return DecodeStatus::kDictionaryTooLarge;
    case Step::kOk:
      break;
  }
  return std::nullopt;
}

DecodeStatus BoundedStream::Decode(std::span<std::uint8_t> out, std::size_t* produced) {
  *produced = 0;
  if (state_ != DecodeStatus::kMore) return state_;
  std::uint8_t* next = out.data();
  // With 10 bytes declared and 4-byte buffers, calls yield 4, 4 and 2, and the third goes on to
  // probe.
  std::size_t left = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), remaining_));
  for (;;) {
    // With the declared size reached, one byte of room shows whether the stream ends there.
    std::uint8_t probe = 0;
    const bool probing = left == 0;
    if (probing && remaining_ > 0) return DecodeStatus::kMore;
    std::uint8_t* to = probing ? &probe : next;
    std::size_t to_left = probing ? 1 : left;
    if (!Refill()) return Stop(DecodeStatus::kReadError);
    const std::size_t in_before = in_left_;
    const std::size_t out_before = to_left;
    const Step step = Advance(in_, in_left_, input_ended_, to, to_left);
    const std::size_t made = out_before - to_left;
    if (probing && made > 0) {
      SetReason("data past the declared size");
      return Stop(DecodeStatus::kDamaged);
    }
    if (!probing) {
      next = to;
      left = to_left;
      remaining_ -= made;
      *produced += made;
    }
    // Comes after the counting, so bytes from the last step are reported along with the ending
    // status.
    if (const std::optional<DecodeStatus> ending = Ending(step)) return Stop(*ending);
    // Input used or output made is progress enough; a step with neither would repeat forever.
    if (made == 0 && in_before == in_left_ && (input_ended_ || in_left_ > 0)) {
      SetReason(input_ended_ ? "stream ends before its end mark" : "stream goes no further");
      return Stop(DecodeStatus::kDamaged);
    }
  }
}

}  // namespace ruk::tools::ziparchive::methods
