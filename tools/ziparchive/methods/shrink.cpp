#include "tools/ziparchive/methods/shrink.h"

#include <algorithm>
#include <memory>

namespace ruk::tools::ziparchive::methods {
namespace {

constexpr std::uint32_t kControl = 256;
constexpr std::uint32_t kFirstFree = 257;
constexpr int kMaxCodeBits = 13;

}  // namespace

ShrinkDecoder::ShrinkDecoder(RawInput& input, const EntryParameters& entry)
    : in_(input), size_left_(entry.uncompressed_size) {}

void ShrinkDecoder::FindFreeCode(std::uint32_t from) {
  free_code_ = from;
  while (free_code_ < kMaxCodes && used_[free_code_]) ++free_code_;
}

// Frees every code that is no other code's prefix.
void ShrinkDecoder::PartialClear() {
  prefixes_.fill(false);
  for (std::uint32_t code = kFirstFree; code < kMaxCodes; ++code) {
    if (used_[code]) prefixes_[prefix_[code]] = true;
  }
  for (std::uint32_t code = kFirstFree; code < kMaxCodes; ++code) {
    used_[code] = used_[code] && prefixes_[code];
  }
  FindFreeCode(kFirstFree);
}

bool ShrinkDecoder::Control() {
  std::uint32_t what = 0;
  if (!in_.Read(code_bits_, &what)) return Refuse("stream ends inside a control code");
  if (what == 1) {
    if (code_bits_ == kMaxCodeBits) return Refuse("code size beyond 13 bits");
    ++code_bits_;
    return true;
  }
  if (what == 2) {
    PartialClear();
    return true;
  }
  return Refuse("invalid control code");
}

// Puts the string of code on the pending stack, with last as its final byte when code is the
// one being defined. A chain longer than the table can only be a loop of damaged codes.
bool ShrinkDecoder::Expand(std::uint32_t code, std::uint32_t last) {
  pending_size_ = 0;
  if (code == free_code_) pending_[pending_size_++] = static_cast<std::uint8_t>(last);
  std::uint32_t at = code == free_code_ ? previous_ : code;
  while (at >= kFirstFree) {
    if (pending_size_ == kMaxCodes) return Refuse("code defined through itself");
    pending_[pending_size_++] = suffix_[at];
    at = prefix_[at];
  }
  pending_[pending_size_++] = static_cast<std::uint8_t>(at);
  return true;
}

ShrinkDecoder::Step ShrinkDecoder::NextCode() {
  std::uint32_t code = 0;
  while (true) {
    if (!in_.Read(code_bits_, &code)) return Step::kEnd;
    if (code != kControl) break;
    if (!Control()) return Step::kDamaged;
  }
  if (!started_) {
    if (code > 0xff) {
      Refuse("first code not a byte");
      return Step::kDamaged;
    }
    started_ = true;
    previous_ = code;
    first_byte_ = static_cast<std::uint8_t>(code);
    pending_[0] = first_byte_;
    pending_size_ = 1;
    return Step::kOk;
  }
  const bool known = code < kControl || (code < kMaxCodes && used_[code]);
  if (!known && code != free_code_) {
    Refuse("code not yet defined");
    return Step::kDamaged;
  }
  // A code being defined ends with the first byte of the previous string.
  if (!Expand(code, first_byte_)) return Step::kDamaged;
  first_byte_ = pending_[pending_size_ - 1];
  if (free_code_ < kMaxCodes) {
    prefix_[free_code_] = static_cast<std::uint16_t>(previous_);
    suffix_[free_code_] = first_byte_;
    used_[free_code_] = true;
    FindFreeCode(free_code_ + 1);
  }
  previous_ = code;
  return Step::kOk;
}

DecodeStatus ShrinkDecoder::Decode(std::span<std::uint8_t> out, std::size_t* produced) {
  *produced = 0;
  if (failed_) return failure_;
  const std::span<std::uint8_t> room =
      out.first(static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_left_)));
  std::size_t done = 0;
  Step step = Step::kOk;
  while (done < room.size()) {
    if (pending_size_ > 0) {
      const std::size_t take = std::min(pending_size_, room.size() - done);
      for (std::size_t i = 0; i < take; ++i) room[done + i] = pending_[--pending_size_];
      done += take;
      continue;
    }
    if (ended_) break;
    step = NextCode();
    if (step == Step::kEnd) ended_ = true;
    if (step == Step::kDamaged) break;
  }
  size_left_ -= done;
  *produced = done;
  if (step == Step::kDamaged) {
    failed_ = true;
    failure_ = in_.read_error() ? DecodeStatus::kReadError : DecodeStatus::kDamaged;
    return failure_;
  }
  if (in_.read_error()) {
    failed_ = true;
    failure_ = DecodeStatus::kReadError;
    return failure_;
  }
  if (size_left_ == 0 || (ended_ && pending_size_ == 0)) return DecodeStatus::kEnd;
  return DecodeStatus::kMore;
}

std::unique_ptr<Decoder> MakeShrinkDecoder(RawInput& input, const EntryParameters& entry) {
  return std::make_unique<ShrinkDecoder>(input, entry);
}

}  // namespace ruk::tools::ziparchive::methods
