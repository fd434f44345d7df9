#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "base/large_block.h"
#include "tools/ziparchive/methods/ppmd_range_decoder.h"

namespace ruk::tools::ziparchive::methods {

// The PPMd variant I (revision 1) model: contexts of up to `order` preceding bytes, each with
// the symbols seen after it and their counts, kept in one block of memory of the size the
// stream names, with the text of the recent bytes at its bottom. When the block is full the
// model starts again or is cut down to its most used part, as the stream's restoration
// method says. Every context, state and text position is an offset into the block; the
// model is changed only by the symbols decoded, so that any stream leaves it sound.
class PpmdModel {
 public:
  static constexpr unsigned kMinOrder = 2;
  static constexpr unsigned kMaxOrder = 16;
  enum class Restoration { kRestart, kCutOff };

  // Takes `bytes` of memory (unset until used); false when it cannot be had.
  bool Allocate(std::uint32_t bytes);
  // The empty model of the given order (kMinOrder to kMaxOrder).
  void Start(unsigned order, Restoration restoration);
  // The next byte, -1 at the stream's end mark, -2 when the code fits no symbol.
  int DecodeSymbol(PpmdRangeDecoder& range);
  // Decodes into `out` until it is full, the end mark, a code no symbol covers or a read past
  // the input; the bytes decoded, with `stop` the last symbol's value when it was no byte
  // (-1 or -2), else 0.
  std::size_t DecodeRun(PpmdRangeDecoder& range, std::span<std::uint8_t> out, int* stop);

 private:
  // A symbol of a context: its count and where the model goes after it (a context, or a
  // position in the text when the longer context is not made yet).
  struct State {
    std::uint8_t symbol;
    std::uint8_t freq;
    std::uint16_t successor_low;
    std::uint16_t successor_high;
  };
  // A context of one symbol keeps its state in place of the total count and the states'
  // offset; `one` holds either.
  struct Context {
    std::uint8_t num_stats;  // the number of symbols less one
    std::uint8_t flags;
    State one;
    std::uint32_t suffix;  // the context one byte shorter
  };
  // The adaptive estimate of the escape's count in contexts with masked symbols.
  struct See {
    std::uint16_t summ;
    std::uint8_t shift;
    std::uint8_t count;
  };
  static constexpr unsigned kIndexes = 38;

  // --- memory
  std::uint8_t* At(std::uint32_t offset) const { return memory_.data() + offset; }
  std::uint32_t Offset(const void* at) const {
    return static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(at) - memory_.data());
  }
  Context* ContextAt(std::uint32_t offset) const { return reinterpret_cast<Context*>(At(offset)); }
  State* StatesOf(const Context* context) const {
    return reinterpret_cast<State*>(At(Successor(&context->one)));
  }
  Context* SuffixOf(const Context* context) const { return ContextAt(context->suffix); }
  static std::uint32_t Successor(const State* state) {
    return state->successor_low | std::uint32_t{state->successor_high} << 16;
  }
  static void SetSuccessor(State* state, std::uint32_t successor) {
    state->successor_low = static_cast<std::uint16_t>(successor & 0xffff);
    state->successor_high = static_cast<std::uint16_t>(successor >> 16);
  }
  // The total is never read as the state's bytes, nor they as it: one copy either way.
  static unsigned SummFreq(const Context* context) {
    std::uint16_t summ = 0;
    std::memcpy(&summ, &context->one, sizeof summ);
    return summ;
  }
  static void SetSummFreq(Context* context, unsigned summ) {
    const auto value = static_cast<std::uint16_t>(summ & 0xffff);
    std::memcpy(&context->one, &value, sizeof value);
  }
  static void SetStats(Context* context, std::uint32_t offset) {
    SetSuccessor(&context->one, offset);
  }

  void InsertNode(std::uint8_t* node, unsigned index);
  std::uint8_t* RemoveNode(unsigned index);
  void SplitBlock(std::uint8_t* block, unsigned old_index, unsigned new_index);
  void InsertFree(std::uint8_t* block, unsigned units);
  void JoinFollowing(std::uint8_t* node);
  void GlueFreeBlocks();
  std::uint8_t* AllocUnitsRare(unsigned index);
  std::uint8_t* AllocUnits(unsigned index);
  std::uint8_t* AllocContext();
  std::uint8_t* ShrinkUnits(std::uint8_t* block, unsigned old_units, unsigned new_units);
  void FreeUnits(std::uint8_t* block, unsigned units);
  void SpecialFreeUnit(std::uint8_t* unit);
  std::uint8_t* MoveUnitsUp(std::uint8_t* block, unsigned units);
  void ExpandTextArea();
  std::uint32_t UsedMemory() const;

  // --- the model
  void Restart();
  void Refresh(Context* context, unsigned old_units, unsigned scale);
  void ToOneState(Context* context, State* first);
  std::uint32_t CutOff(Context* context, unsigned order);
  std::uint32_t CutOffStates(Context* context, unsigned order);
  void Restore(Context* failed);
  std::uint8_t FirstFreq(const Context* context, std::uint8_t symbol) const;
  State* FindFound(const Context* context) const;
  void Bump(Context* context, State* state, unsigned step);
  Context* CreateSuccessors(bool skip, State* suffix_state, Context* context);
  Context* ReduceOrder(State* suffix_state, Context* context);
  State* UpdateSuffix(Context* context);
  bool MakeRoom(Context* context, unsigned ns);
  bool AddSymbol(Context* context, std::uint8_t symbol, std::uint32_t successor,
                 unsigned found_freq, unsigned s0, unsigned ns);
  void UpdateModel();
  void Rescale();
  void DropZeroStates(State* last, unsigned esc_freq, unsigned sum_freq);
  See* EscapeFreq(unsigned masked, std::uint32_t* esc_freq);
  void NextContext();
  void Update1();
  void Update1First();
  void UpdateBinary();
  void Update2();
  int DecodeNext(PpmdRangeDecoder& range);
  static std::uint32_t OpenFreq(const State* s, const std::array<std::uint8_t, 256>& masked);
  int DecodeInMany(PpmdRangeDecoder& range, std::array<std::uint8_t, 256>& masked);
  int DecodeInBinary(PpmdRangeDecoder& range, std::array<std::uint8_t, 256>& masked);
  int DecodeMasked(PpmdRangeDecoder& range, std::array<std::uint8_t, 256>& masked);

  base::LargeBlock memory_;
  std::uint32_t size_ = 0;
  std::uint32_t align_ = 0;
  std::uint8_t* lo_unit_ = nullptr;
  std::uint8_t* hi_unit_ = nullptr;
  std::uint8_t* text_ = nullptr;
  std::uint8_t* units_start_ = nullptr;
  std::uint32_t glue_count_ = 0;
  std::array<std::uint32_t, kIndexes> free_list_{};
  std::array<std::uint32_t, kIndexes> stamps_{};

  Context* min_context_ = nullptr;
  Context* max_context_ = nullptr;
  State* found_state_ = nullptr;
  unsigned order_fall_ = 0;
  unsigned init_esc_ = 0;
  unsigned prev_success_ = 0;
  unsigned max_order_ = 0;
  std::int32_t run_length_ = 0;
  std::int32_t init_rl_ = 0;
  Restoration restoration_ = Restoration::kRestart;
  See dummy_see_{};
  std::array<std::array<See, 32>, 24> see_{};
  std::array<std::array<std::uint16_t, 64>, 25> bin_summ_{};
};

}  // namespace ruk::tools::ziparchive::methods
