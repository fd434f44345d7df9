/*
 * Decodes a PPMd entry to its declared size by driving a context model from a range decoder over
 * the raw input. The first Decode call that needs data runs Begin, which sets up both; calls then
 * fill the output until the declared size is reached, and that same call checks the end mark. The
 * first failure is kept, and later calls return it.
 */
#include "tools/ziparchive/methods/ppmd.h"

#include <algorithm>
#include <memory>

namespace ruk::tools::ziparchive::methods {
namespace {

constexpr unsigned kFreezeMethod = 2;  // a third restoration method no encoder writes now

}  // namespace

PpmdDecoder::PpmdDecoder(RawInput& input, const EntryParameters& entry, std::uint64_t memory_cap)
    : range_(input), memory_cap_(memory_cap), size_left_(entry.uncompressed_size) {}

DecodeStatus PpmdDecoder::Fail(DecodeStatus status) {
  failed_ = true;
  // A failed read can look like damage further on, so the read error replaces the status passed
  // in.
  failure_ = range_.read_error() ? DecodeStatus::kReadError : status;
  return failure_;
}

// The parameters, the memory and the range decoder's first bytes; false with the status kept.
bool PpmdDecoder::Begin() {
  begun_ = true;
  std::uint32_t word = 0;
  if (!range_.ReadWord(&word)) {
    SetReason("stream ends inside its parameters");
    Fail(DecodeStatus::kDamaged);
    return false;
  }
  // For example, 0x01f7 gives order 7 + 1 = 8, memory 0x1f + 1 = 32 MiB and restoration 0.
  const unsigned order = (word & 0x0f) + 1;
  const std::uint64_t memory = std::uint64_t{((word >> 4) & 0xff) + 1} << 20;
  const unsigned restoration = word >> 12;
  if (order < PpmdModel::kMinOrder || restoration > kFreezeMethod) {
    SetReason("invalid model parameters");
    Fail(DecodeStatus::kDamaged);
    return false;
  }
  if (restoration == kFreezeMethod) {
    SetReason("restoration method 2 is not supported");
    Fail(DecodeStatus::kDamaged);
    return false;
  }
  // At most 256 MiB, so the cast to 32 bits loses nothing.
  if (memory > memory_cap_ || !model_.Allocate(static_cast<std::uint32_t>(memory))) {
    Fail(DecodeStatus::kDictionaryTooLarge);
    return false;
  }
  if (!range_.Start()) {
    SetReason(range_.overran() ? "stream ends before its declared size"
                               : "invalid range coder start");
    Fail(DecodeStatus::kDamaged);
    return false;
  }
  // Writes its first contexts into the model's memory, so Allocate must have succeeded.
  model_.Start(
      order, restoration == 0 ? PpmdModel::Restoration::kRestart : PpmdModel::Restoration::kCutOff);
  return true;
}

DecodeStatus PpmdDecoder::Decode(std::span<std::uint8_t> out, std::size_t* produced) {
  *produced = 0;
  if (failed_) return failure_;
  // An empty entry ends here with its parameters unread.
  if (size_left_ == 0) return DecodeStatus::kEnd;
  if (!begun_ && !Begin()) return failure_;
  const std::size_t room =
      static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_left_));
  int stop = 0;
  const std::size_t done = model_.DecodeRun(range_, out.first(room), &stop);
  if (done != room) {
    // Bytes decoded before the damage are still handed out with the failure.
    size_left_ -= done;
    *produced = done;
    // A stream cut short reads as zeros: whatever those decode to, the cut is the cause.
    SetReason(range_.overran() || stop == -1 ? "stream ends before its declared size"
                                             : "compressed data is corrupt");
    return Fail(DecodeStatus::kDamaged);
  }
  size_left_ -= done;
  *produced = done;
  if (size_left_ != 0) return DecodeStatus::kMore;
  // Every encoder ends the symbols with the end mark: anything else is more data than the
  // entry declares.
  const int end_mark = model_.DecodeSymbol(range_);
  // Tested before the mark, since zeros read past the end could decode to one.
  if (range_.overran()) {
    SetReason("stream ends before its end mark");
    return Fail(DecodeStatus::kDamaged);
  }
  if (end_mark != -1) {
    SetReason("data past the declared size");
    return Fail(DecodeStatus::kDamaged);
  }
  return DecodeStatus::kEnd;
}

std::unique_ptr<Decoder> MakePpmdDecoder(RawInput& input, const EntryParameters& entry,
                                         std::uint64_t memory_cap) {
  return std::make_unique<PpmdDecoder>(input, entry, memory_cap);
}

}  // namespace ruk::tools::ziparchive::methods
