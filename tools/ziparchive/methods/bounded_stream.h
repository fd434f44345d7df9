#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/ziparchive/methods/decoder.h"

namespace ruk::tools::ziparchive::methods {

// A decoder over a library that turns input into output step by step. This part owns the
// input window (refilled from the entry's raw bytes) and the bound of the declared size: no
// call yields past it, and once it is reached the stream must end there (one byte more is
// damage). A step that moves nothing with no input left to give is a truncated stream.
class BoundedStream : public Decoder {
 public:
  DecodeStatus Decode(std::span<std::uint8_t> out, std::size_t* produced) final;

 protected:
  enum class Step { kOk, kEnd, kDamaged, kTooLarge };
  BoundedStream(RawInput& input, const EntryParameters& entry);
  // Decodes from `in` (`in_left` bytes; no more will come once `input_ended`) into `out`,
  // advancing both.
  virtual Step Advance(const std::uint8_t*& in, std::size_t& in_left, bool input_ended,
                       std::uint8_t*& out, std::size_t& out_left) = 0;
  // A failure found before the first step (an unusable header, too large a dictionary).
  void FailEarly(DecodeStatus status) { state_ = status; }

 private:
  DecodeStatus Stop(DecodeStatus status) { return state_ = status; }
  // Reads the next window of input once the last is used up; false on a read error.
  bool Refill();
  // The status a step ends the stream with; none when the stream goes on.
  static std::optional<DecodeStatus> Ending(Step step);

  RawInput& input_;
  std::vector<std::uint8_t> window_;
  const std::uint8_t* in_ = nullptr;
  std::size_t in_left_ = 0;
  bool input_ended_ = false;
  std::uint64_t remaining_;  // declared bytes not yet yielded
  DecodeStatus state_ = DecodeStatus::kMore;
};

}  // namespace ruk::tools::ziparchive::methods
