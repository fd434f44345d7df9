#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/ziparchive/methods/bit_input.h"
#include "tools/ziparchive/methods/decoder.h"
#include "tools/ziparchive/methods/history.h"

namespace ruk::tools::ziparchive::methods {

// What the decoders of the streams without an end mark share: they end at the declared size,
// copies from the history are made pending and written as room allows, and the first failure
// stays the answer to every later call.
class SizedDecoder : public Decoder {
 public:
  DecodeStatus Decode(std::span<std::uint8_t> out, std::size_t* produced) final;

 protected:
  SizedDecoder(RawInput& input, std::uint64_t size, std::size_t history_bytes)
      : in_(input), history_(history_bytes), size_left_(size) {}

  // Reads what the stream stores before its data (trees, follower sets).
  virtual bool Begin() = 0;
  // Writes at most one byte into out at *done, or makes a copy pending; false on damage,
  // with its reason given (Refuse), or when the input ends.
  virtual bool Step(std::span<std::uint8_t> out, std::size_t* done) = 0;

  void Copy(std::uint32_t distance, std::uint32_t length) {
    copy_distance_ = distance;
    copy_left_ = length;
  }

  BitInput in_;
  History history_;

 private:
  std::uint64_t size_left_;
  std::uint32_t copy_left_ = 0;
  std::uint32_t copy_distance_ = 0;
  bool begun_ = false;
  bool failed_ = false;
  DecodeStatus failure_ = DecodeStatus::kDamaged;
};

}  // namespace ruk::tools::ziparchive::methods
