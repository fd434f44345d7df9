#include "tools/ziparchive/methods/shrink.h"

#include <algorithm>
#include <memory>

namespace ruk::tools::ziparchive::methods {
namespace {

constexpr std::uint32_t kControl = 256;
constexpr std::uint32_t kFirstFree = 257;
constexpr int kMaxCodeBits = 13;

}  // namespace

// Its strings are its own: it copies nothing from the history.
ShrinkDecoder::ShrinkDecoder(RawInput& input, const EntryParameters& entry)
    : SizedDecoder(input, entry.uncompressed_size, 0, Ending::kInput) {}

void ShrinkDecoder::FindFreeCode(std::uint32_t from) {
  free_code_ = from;
  while (free_code_ < kMaxCodes && used_[free_code_]) ++free_code_;
}

// Frees every code that is no other code's prefix.
void ShrinkDecoder::PartialClear() {
  prefixes_.fill(false);
  for (std::uint32_t code = kFirstFree; code < kMaxCodes; ++code) {
    // Marks are taken before anything is freed: if 258 extends 257 and nothing extends 258, only
    // 258 goes now. Freed codes keep prefix_ and suffix_, which Expand may still read through
    // previous_.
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

ShrinkDecoder::Next ShrinkDecoder::NextCode() {
  std::uint32_t code = 0;
  while (true) {
    if (!in_.Read(code_bits_, &code)) return Next::kEnd;
    if (code != kControl) break;
    if (!Control()) return Next::kDamaged;
  }
  if (!started_) {
    if (code > 0xff) {
      Refuse("first code not a byte");
      return Next::kDamaged;
    }
    started_ = true;
    previous_ = code;
    first_byte_ = static_cast<std::uint8_t>(code);
    pending_[0] = first_byte_;
    pending_size_ = 1;
    return Next::kOk;
  }
  const bool known = code < kControl || (code < kMaxCodes && used_[code]);
  if (!known && code != free_code_) {
    Refuse("code not yet defined");
    return Next::kDamaged;
  }
  // A code being defined ends with the first byte of the previous string.
  if (!Expand(code, first_byte_)) return Next::kDamaged;
  first_byte_ = pending_[pending_size_ - 1];
  if (free_code_ < kMaxCodes) {
    prefix_[free_code_] = static_cast<std::uint16_t>(previous_);
    suffix_[free_code_] = first_byte_;
    used_[free_code_] = true;
    FindFreeCode(free_code_ + 1);
  }
  previous_ = code;
  return Next::kOk;
}

// The pending string into out, then the next code's, until out is full or the stream ends.
bool ShrinkDecoder::Step(std::span<std::uint8_t> out, std::size_t* done) {
  while (true) {
    const std::size_t take = std::min(pending_size_, out.size() - *done);
    for (std::size_t i = 0; i < take; ++i) out[*done + i] = pending_[--pending_size_];
    *done += take;
    if (*done == out.size()) return true;
    switch (NextCode()) {
      case Next::kOk:
        break;
      case Next::kEnd:
        End();
        return true;
      case Next::kDamaged:
        return false;
    }
  }
}

std::unique_ptr<Decoder> MakeShrinkDecoder(RawInput& input, const EntryParameters& entry) {
  return std::make_unique<ShrinkDecoder>(input, entry);
}

}  // namespace ruk::tools::ziparchive::methods
