#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/ziparchive/methods/bit_input.h"
#include "tools/ziparchive/methods/decoder.h"
#include "tools/ziparchive/methods/history.h"

namespace ruk::tools::ziparchive::methods {

// The one loop of the hand-written decoders: their output ends at the declared size, copies
// from the history are made pending and written as room allows, and the first failure stays
// the answer to every later call, an archive that cannot be read told apart from damage.
// Each decoder keeps its own phases, stepped through by Begin and Step.
class SizedDecoder : public Decoder {
 public:
  DecodeStatus Decode(std::span<std::uint8_t> out, std::size_t* produced) final;

 protected:
  // Where a stream may end before its declared size, which says what its input ending means.
  enum class Ending {
    kDeclaredSize,  // nowhere: it has no end mark, and its input may not end first
    kLastBlock,     // after its last block (End()); its input may not end inside a block
    kInput,         // where its input ends (End()), unless the archive could not be read
  };

  SizedDecoder(RawInput& input, std::uint64_t size, std::size_t history_bytes,
               Ending ending = Ending::kDeclaredSize)
      : in_(input), history_(history_bytes), size_left_(size), ending_(ending) {}

  // Reads what the stream stores before its data (trees, follower sets); once, before the
  // first Step, unless the declared size is 0.
  virtual bool Begin() { return true; }
  // Writes bytes into out from *done, makes a copy pending or ends the stream; false on
  // damage, with its reason given (Refuse), or when the input ends where the stream may not.
  virtual bool Step(std::span<std::uint8_t> out, std::size_t* done) = 0;

  // Makes a copy from the history pending: the loop writes it as room allows, or Step itself
  // at once (WriteCopy) to go on.
  void Copy(std::uint32_t distance, std::uint32_t length) {
    copy_distance_ = distance;
    copy_left_ = length;
  }
  // Writes as much of the pending copy as out has room for; true once all of it is written.
  bool WriteCopy(std::span<std::uint8_t> out, std::size_t* done) {
    // Bytes before the start of the output are zeros, as the history starts.
    const std::size_t take = std::min<std::size_t>(copy_left_, out.size() - *done);
    history_.CopyInto(copy_distance_, out.data() + *done, take);
    *done += take;
    copy_left_ -= static_cast<std::uint32_t>(take);
    return copy_left_ == 0;
  }
  // A literal byte, into out and the history.
  void Emit(std::span<std::uint8_t> out, std::size_t* done, std::uint8_t byte) {
    out[(*done)++] = byte;
    history_.Put(byte);
  }
  // The stream ended before its declared size, where its Ending allows.
  void End() { ended_ = true; }

  BitInput in_;
  History history_;

 private:
  DecodeStatus Fail();

  std::uint64_t size_left_;
  std::uint32_t copy_left_ = 0;
  std::uint32_t copy_distance_ = 0;
  Ending ending_;
  bool begun_ = false;
  bool ended_ = false;
  bool failed_ = false;
  DecodeStatus failure_ = DecodeStatus::kDamaged;
};

}  // namespace ruk::tools::ziparchive::methods
