#include "tools/ziparchive/methods/ppmd_model.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace ruk::tools::ziparchive::methods {
namespace {

constexpr unsigned kMaxFreq = 124;
constexpr std::uint32_t kUnitSize = 12;
constexpr unsigned kPeriodBits = 7;
constexpr unsigned kBinScale = 1U << 14;
constexpr std::uint32_t kEmptyNode = 0xffffffff;
// The escape's initial count by the binary context's probability, and the binary contexts'
// initial probabilities by the order-0 count.
constexpr std::array<std::uint8_t, 16> kExpEscape = {25, 14, 9, 7, 5, 5, 4, 4,
                                                     4,  3,  3, 3, 2, 2, 2, 2};
constexpr std::array<std::uint16_t, 8> kInitBinEsc = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                                      0x64A1, 0x5ABC, 0x6632, 0x6051};

// The sizes, in units, of the blocks the free lists keep (1 to 4 a unit apart, then 2, 3 and
// 4 apart up to 128), and for each number of states the rows of the escape estimates and
// binary probabilities.
struct Tables {
  std::array<std::uint8_t, 38> index_units{};
  std::array<std::uint8_t, 128> units_index{};
  std::array<std::uint8_t, 256> ns_to_bs_index{};
  std::array<std::uint8_t, 260> ns_to_index{};
};

constexpr Tables MakeTables() {
  Tables t;
  unsigned k = 0;
  for (unsigned i = 0; i < t.index_units.size(); ++i) {
    const unsigned step = i >= 12 ? 4 : (i >> 2) + 1;
    for (unsigned j = 0; j < step; ++j) t.units_index[k++] = static_cast<std::uint8_t>(i);
    t.index_units[i] = static_cast<std::uint8_t>(k);
  }
  t.ns_to_bs_index[0] = 0;
  t.ns_to_bs_index[1] = 2;
  for (unsigned i = 2; i < 11; ++i) t.ns_to_bs_index[i] = 4;
  for (unsigned i = 11; i < 256; ++i) t.ns_to_bs_index[i] = 6;
  unsigned i = 0;
  for (; i < 5; ++i) t.ns_to_index[i] = static_cast<std::uint8_t>(i);
  unsigned m = i;
  k = 1;
  for (; i < t.ns_to_index.size(); ++i) {
    t.ns_to_index[i] = static_cast<std::uint8_t>(m);
    if (--k == 0) k = ++m - 4;
  }
  return t;
}

constexpr Tables kTables = MakeTables();

unsigned UnitsOf(unsigned index) {
  return kTables.index_units[index];
}
unsigned IndexOf(unsigned units) {
  return kTables.units_index[units - 1];
}
std::uint32_t BytesOf(unsigned units) {
  return units * kUnitSize;
}

// A free block keeps its mark, the next free block of its list and its size in units in its
// first unit; read and written bytewise, as the unit held states or a context before.
std::uint32_t Load32(const std::uint8_t* at) {
  std::uint32_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}
void Store32(std::uint8_t* at, std::uint32_t value) {
  std::memcpy(at, &value, sizeof value);
}
std::uint32_t NodeStamp(const std::uint8_t* node) {
  return Load32(node);
}
std::uint32_t NodeNext(const std::uint8_t* node) {
  return Load32(node + 4);
}
std::uint32_t NodeUnits(const std::uint8_t* node) {
  return Load32(node + 8);
}
void SetNodeStamp(std::uint8_t* node, std::uint32_t stamp) {
  Store32(node, stamp);
}
void SetNodeNext(std::uint8_t* node, std::uint32_t next) {
  Store32(node + 4, next);
}
void SetNodeUnits(std::uint8_t* node, std::uint32_t units) {
  Store32(node + 8, units);
}

std::uint8_t HighFlag(std::uint8_t symbol) {
  return symbol >= 0x40 ? 0x08 : 0;
}

// The model's reads miss the cache more than they hit it: where the next one is known early,
// it is asked for while the work before it goes on.
void Prefetch(const void* at) {
  __builtin_prefetch(at);
}

}  // namespace

bool PpmdModel::Allocate(std::uint32_t bytes) {
  // The text starts a little above the block's start, so that offset 0 is never an object.
  align_ = 4 - (bytes & 3);
  size_ = bytes;
  return memory_.Allocate(std::size_t{align_} + bytes);
}

void PpmdModel::Start(unsigned order, Restoration restoration) {
  max_order_ = order;
  restoration_ = restoration;
  Restart();
  dummy_see_ = See{0, kPeriodBits, 64};
}

// --- memory

void PpmdModel::InsertNode(std::uint8_t* node, unsigned index) {
  SetNodeStamp(node, kEmptyNode);
  SetNodeNext(node, free_list_[index]);
  SetNodeUnits(node, UnitsOf(index));
  free_list_[index] = Offset(node);
  ++stamps_[index];
}

std::uint8_t* PpmdModel::RemoveNode(unsigned index) {
  std::uint8_t* node = At(free_list_[index]);
  free_list_[index] = NodeNext(node);
  --stamps_[index];
  return node;
}

// Frees what is left of `block` past its first new_index-sized part.
void PpmdModel::SplitBlock(std::uint8_t* block, unsigned old_index, unsigned new_index) {
  const unsigned units = UnitsOf(old_index) - UnitsOf(new_index);
  InsertFree(block + BytesOf(UnitsOf(new_index)), units);
}

// Frees a block of up to 128 units as one or two blocks of the listed sizes.
void PpmdModel::InsertFree(std::uint8_t* block, unsigned units) {
  unsigned index = IndexOf(units);
  if (UnitsOf(index) != units) {
    const unsigned first = UnitsOf(--index);
    InsertNode(block + BytesOf(first), units - first - 1);
  }
  InsertNode(block, index);
}

// Joins to a free block the free blocks right after it; theirs are left of no size.
void PpmdModel::JoinFollowing(std::uint8_t* node) {
  const std::uint8_t* const end = At(align_ + size_);
  for (;;) {
    std::uint8_t* after = node + BytesOf(NodeUnits(node));
    if (after >= end || NodeStamp(after) != kEmptyNode) return;
    SetNodeUnits(node, NodeUnits(node) + NodeUnits(after));
    SetNodeUnits(after, 0);
  }
}

// Joins free blocks that lie side by side and lists them again by size.
void PpmdModel::GlueFreeBlocks() {
  glue_count_ = 1U << 13;
  stamps_.fill(0);
  // The free space above lo_unit_ ends a run of free blocks below it; the order-0 context at
  // the top ends every other.
  if (lo_unit_ != hi_unit_) SetNodeStamp(lo_unit_, 0);
  std::uint32_t head = 0;
  std::uint8_t* last = nullptr;  // the node the next one is linked from; null: head
  for (std::uint32_t& list : free_list_) {
    std::uint32_t next = list;
    list = 0;
    while (next != 0) {
      std::uint8_t* node = At(next);
      if (NodeUnits(node) != 0) {
        if (last == nullptr) {
          head = next;
        } else {
          SetNodeNext(last, next);
        }
        last = node;
        JoinFollowing(node);
      }
      next = NodeNext(node);
    }
  }
  if (last != nullptr) SetNodeNext(last, 0);
  while (head != 0) {
    std::uint8_t* node = At(head);
    head = NodeNext(node);
    std::uint32_t units = NodeUnits(node);
    if (units == 0) continue;
    for (; units > 128; units -= 128, node += BytesOf(128)) InsertNode(node, kIndexes - 1);
    InsertFree(node, units);
  }
}

std::uint8_t* PpmdModel::AllocUnitsRare(unsigned index) {
  if (glue_count_ == 0) {
    GlueFreeBlocks();
    if (free_list_[index] != 0) return RemoveNode(index);
  }
  unsigned larger = index;
  do {
    if (++larger == kIndexes) {
      // None free: the units are taken from the top of the text area.
      const std::uint32_t bytes = BytesOf(UnitsOf(index));
      --glue_count_;
      if (static_cast<std::uint32_t>(units_start_ - text_) <= bytes) return nullptr;
      units_start_ -= bytes;
      return units_start_;
    }
  } while (free_list_[larger] == 0);
  std::uint8_t* block = RemoveNode(larger);
  SplitBlock(block, larger, index);
  return block;
}

std::uint8_t* PpmdModel::AllocUnits(unsigned index) {
  if (free_list_[index] != 0) return RemoveNode(index);
  const std::uint32_t bytes = BytesOf(UnitsOf(index));
  if (bytes <= static_cast<std::uint32_t>(hi_unit_ - lo_unit_)) {
    std::uint8_t* block = lo_unit_;
    lo_unit_ += bytes;
    return block;
  }
  return AllocUnitsRare(index);
}

std::uint8_t* PpmdModel::AllocContext() {
  if (hi_unit_ != lo_unit_) return hi_unit_ -= kUnitSize;
  if (free_list_[0] != 0) return RemoveNode(0);
  return AllocUnitsRare(0);
}

std::uint8_t* PpmdModel::ShrinkUnits(std::uint8_t* block, unsigned old_units, unsigned new_units) {
  const unsigned old_index = IndexOf(old_units);
  const unsigned new_index = IndexOf(new_units);
  if (old_index == new_index) return block;
  if (free_list_[new_index] != 0) {
    std::uint8_t* moved = RemoveNode(new_index);
    std::memcpy(moved, block, BytesOf(new_units));
    InsertNode(block, old_index);
    return moved;
  }
  SplitBlock(block, old_index, new_index);
  return block;
}

void PpmdModel::FreeUnits(std::uint8_t* block, unsigned units) {
  InsertNode(block, IndexOf(units));
}

// A unit at the bottom of the units goes back to the text area.
void PpmdModel::SpecialFreeUnit(std::uint8_t* unit) {
  if (unit != units_start_) {
    InsertNode(unit, 0);
  } else {
    units_start_ += kUnitSize;
  }
}

// Moves a block near the bottom of the units to a free one higher up, so that the text area
// can grow over the space it leaves.
std::uint8_t* PpmdModel::MoveUnitsUp(std::uint8_t* block, unsigned units) {
  const unsigned index = IndexOf(units);
  if (block > units_start_ + 16 * 1024 || Offset(block) > free_list_[index]) return block;
  std::uint8_t* moved = RemoveNode(index);
  std::memcpy(moved, block, BytesOf(units));
  if (block != units_start_) {
    InsertNode(block, index);
  } else {
    units_start_ += BytesOf(UnitsOf(index));
  }
  return moved;
}

// The free blocks at the bottom of the units join the text area, and leave their lists.
void PpmdModel::ExpandTextArea() {
  std::array<std::uint32_t, kIndexes> count{};
  if (lo_unit_ != hi_unit_) SetNodeStamp(lo_unit_, 0);
  const std::uint8_t* const end = At(align_ + size_);
  std::uint8_t* node = units_start_;
  while (node < end && NodeStamp(node) == kEmptyNode && NodeUnits(node) - 1 < 128) {
    SetNodeStamp(node, 0);
    ++count[IndexOf(NodeUnits(node))];
    node += BytesOf(NodeUnits(node));
  }
  units_start_ = node;
  for (unsigned i = 0; i < kIndexes; ++i) {
    std::uint8_t* link = nullptr;  // the node before; null: the list's head
    std::uint32_t next = free_list_[i];
    while (count[i] != 0 && next != 0) {
      std::uint8_t* at = At(next);
      if (NodeStamp(at) == 0) {
        next = NodeNext(at);
        if (link == nullptr) {
          free_list_[i] = next;
        } else {
          SetNodeNext(link, next);
        }
        --stamps_[i];
        --count[i];
      } else {
        link = at;
        next = NodeNext(at);
      }
    }
  }
}

std::uint32_t PpmdModel::UsedMemory() const {
  std::uint32_t units = 0;
  for (unsigned i = 0; i < kIndexes; ++i) units += stamps_[i] * UnitsOf(i);
  return size_ - static_cast<std::uint32_t>(hi_unit_ - lo_unit_) -
         static_cast<std::uint32_t>(units_start_ - text_) - BytesOf(units);
}

// --- the model

void PpmdModel::Restart() {
  free_list_.fill(0);
  stamps_.fill(0);
  text_ = At(align_);
  hi_unit_ = text_ + size_;
  lo_unit_ = units_start_ = hi_unit_ - size_ / 8 / kUnitSize * 7 * kUnitSize;
  glue_count_ = 0;

  order_fall_ = max_order_;
  run_length_ = init_rl_ = -static_cast<std::int32_t>(std::min(max_order_, 12U)) - 1;
  prev_success_ = 0;
  init_esc_ = 0;

  hi_unit_ -= kUnitSize;
  min_context_ = max_context_ = reinterpret_cast<Context*>(hi_unit_);
  min_context_->suffix = 0;
  min_context_->num_stats = 255;
  min_context_->flags = 0;
  SetSummFreq(min_context_, 256 + 1);
  found_state_ = reinterpret_cast<State*>(lo_unit_);
  lo_unit_ += BytesOf(256 / 2);
  SetStats(min_context_, Offset(found_state_));
  for (unsigned i = 0; i < 256; ++i) found_state_[i] = State{static_cast<std::uint8_t>(i), 1, 0, 0};

  unsigned i = 0;
  for (unsigned m = 0; m < bin_summ_.size(); ++m) {
    while (kTables.ns_to_index[i] == m) ++i;
    for (unsigned k = 0; k < 8; ++k) {
      const auto value = static_cast<std::uint16_t>(kBinScale - kInitBinEsc[k] / (i + 1));
      for (unsigned r = 0; r < 64; r += 8) bin_summ_[m][k + r] = value;
    }
  }
  i = 0;
  for (unsigned m = 0; m < see_.size(); ++m) {
    while (kTables.ns_to_index[i + 3] == m + 3) ++i;
    for (See& see : see_[m])
      see = See{static_cast<std::uint16_t>((2 * i + 5) << (kPeriodBits - 4)), kPeriodBits - 4, 7};
  }
}

// Scales a context's counts down (by half when `scale` is 1) after it lost symbols, in a block
// sized to them.
void PpmdModel::Refresh(Context* context, unsigned old_units, unsigned scale) {
  unsigned i = context->num_stats;
  State* s = reinterpret_cast<State*>(
      ShrinkUnits(reinterpret_cast<std::uint8_t*>(StatesOf(context)), old_units, (i + 2) >> 1));
  SetStats(context, Offset(s));
  unsigned flags = (context->flags & (0x10 + 0x04 * scale)) + HighFlag(s->symbol);
  unsigned esc_freq = SummFreq(context) - s->freq;
  s->freq = static_cast<std::uint8_t>((s->freq + scale) >> scale);
  unsigned sum_freq = s->freq;
  do {
    ++s;
    esc_freq -= s->freq;
    s->freq = static_cast<std::uint8_t>((s->freq + scale) >> scale);
    sum_freq += s->freq;
    flags |= HighFlag(s->symbol);
  } while (--i != 0);
  SetSummFreq(context, (sum_freq + ((esc_freq + scale) >> scale)) & 0xffff);
  context->flags = static_cast<std::uint8_t>(flags);
}

// A context left with one symbol keeps it in place; `first` is its states' block.
void PpmdModel::ToOneState(Context* context, State* first) {
  context->flags = static_cast<std::uint8_t>((context->flags & 0x10) + HighFlag(first->symbol));
  context->one = *first;
}

// Drops from the context tree what the text area no longer holds, below `order`; the
// context's offset, or 0 when it went too.
std::uint32_t PpmdModel::CutOff(Context* context, unsigned order) {
  if (context->num_stats == 0) {
    State* s = &context->one;
    if (At(Successor(s)) >= units_start_) {
      SetSuccessor(s, order < max_order_ ? CutOff(ContextAt(Successor(s)), order + 1) : 0);
      if (Successor(s) != 0 || order <= 9) return Offset(context);
    }
    SpecialFreeUnit(reinterpret_cast<std::uint8_t*>(context));
    return 0;
  }
  return CutOffStates(context, order);
}

std::uint32_t PpmdModel::CutOffStates(Context* context, unsigned order) {
  const unsigned units = (unsigned{context->num_stats} + 2) >> 1;
  SetStats(context, Offset(MoveUnitsUp(reinterpret_cast<std::uint8_t*>(StatesOf(context)), units)));
  State* stats = StatesOf(context);
  int kept = context->num_stats;
  for (int at = context->num_stats; at >= 0; --at) {
    State* s = stats + at;
    if (At(Successor(s)) < units_start_) {
      // The states whose successor is gone move to the end.
      SetSuccessor(s, 0);
      std::swap(*s, stats[kept--]);
    } else {
      SetSuccessor(s, order < max_order_ ? CutOff(ContextAt(Successor(s)), order + 1) : 0);
    }
  }
  if (kept == context->num_stats || order == 0) return Offset(context);
  context->num_stats = static_cast<std::uint8_t>(kept);
  if (kept < 0) {
    FreeUnits(reinterpret_cast<std::uint8_t*>(stats), units);
    SpecialFreeUnit(reinterpret_cast<std::uint8_t*>(context));
    return 0;
  }
  if (kept == 0) {
    ToOneState(context, stats);
    FreeUnits(reinterpret_cast<std::uint8_t*>(stats), units);
    context->one.freq = static_cast<std::uint8_t>((unsigned{context->one.freq} + 11) >> 3);
  } else {
    Refresh(context, units, SummFreq(context) > 16 * static_cast<unsigned>(kept) ? 1U : 0U);
  }
  return Offset(context);
}

// The memory ran out while the contexts from max_context_ to `failed` had the symbol added:
// those take it back, and the model starts again or is cut down.
void PpmdModel::Restore(Context* failed) {
  text_ = At(align_);
  Context* c = max_context_;
  for (; c != failed; c = SuffixOf(c)) {
    if (--c->num_stats == 0) {
      State* s = StatesOf(c);
      ToOneState(c, s);
      SpecialFreeUnit(reinterpret_cast<std::uint8_t*>(s));
      c->one.freq = static_cast<std::uint8_t>((unsigned{c->one.freq} + 11) >> 3);
    } else {
      Refresh(c, (unsigned{c->num_stats} + 3) >> 1, 0);
    }
  }
  for (; c != min_context_; c = SuffixOf(c)) {
    if (c->num_stats == 0) {
      c->one.freq = static_cast<std::uint8_t>(c->one.freq - (c->one.freq >> 1));
    } else {
      SetSummFreq(c, (SummFreq(c) + 4) & 0xffff);
      if (SummFreq(c) > 128 + 4 * unsigned{c->num_stats})
        Refresh(c, (unsigned{c->num_stats} + 2) >> 1, 1);
    }
  }
  if (restoration_ == Restoration::kRestart || UsedMemory() < (size_ >> 1)) {
    Restart();
    return;
  }
  while (max_context_->suffix != 0) max_context_ = SuffixOf(max_context_);
  do {
    CutOff(max_context_, 0);
    ExpandTextArea();
  } while (UsedMemory() > 3 * (size_ >> 2));
  glue_count_ = 0;
  order_fall_ = max_order_;
}

// The count a new context's one symbol starts with: its share in the context below.
std::uint8_t PpmdModel::FirstFreq(const Context* c, std::uint8_t symbol) const {
  if (c->num_stats == 0) return c->one.freq;
  const State* s = StatesOf(c);
  while (s->symbol != symbol) ++s;
  const unsigned cf = s->freq - 1U;
  const unsigned s0 = SummFreq(c) - c->num_stats - cf;
  unsigned freq = 0;
  if (2 * cf <= s0) {
    freq = 5 * cf > s0 ? 1 : 0;
  } else {
    freq = (cf + 2 * s0 - 3) / std::max(s0, 1U);
  }
  return static_cast<std::uint8_t>(1 + freq);
}

PpmdModel::State* PpmdModel::FindFound(const Context* c) const {
  State* s = StatesOf(c);
  while (s->symbol != found_state_->symbol) ++s;
  return s;
}

void PpmdModel::Bump(Context* c, State* s, unsigned step) {
  if (s->freq >= kMaxFreq - 9) return;
  s->freq = static_cast<std::uint8_t>(s->freq + step);
  SetSummFreq(c, (SummFreq(c) + step) & 0xffff);
}

// Makes the contexts of the found symbol that the text area only pointed to, from `context`
// up; null when the memory runs out.
PpmdModel::Context* PpmdModel::CreateSuccessors(bool skip, State* suffix_state, Context* context) {
  const std::uint32_t up_branch = Successor(found_state_);
  Prefetch(At(up_branch));
  std::array<State*, kMaxOrder + 2> states;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  std::size_t count = 0;
  if (!skip) states[count++] = found_state_;
  Context* c = context;
  while (c->suffix != 0) {
    c = SuffixOf(c);
    Prefetch(At(c->suffix));
    State* s = nullptr;
    if (suffix_state != nullptr) {
      s = suffix_state;
      suffix_state = nullptr;
    } else if (c->num_stats != 0) {
      s = FindFound(c);
      Bump(c, s, 1);
    } else {
      s = &c->one;
      if (SuffixOf(c)->num_stats == 0 && s->freq < 24) ++s->freq;
    }
    const std::uint32_t successor = Successor(s);
    if (successor != up_branch) {
      c = ContextAt(successor);
      if (count == 0) return c;
      break;
    }
    if (count == states.size()) return nullptr;  // deeper than any order: never so
    states[count++] = s;
  }

  State up{};
  up.symbol = *At(up_branch);
  SetSuccessor(&up, up_branch + 1);
  const auto flags =
      static_cast<std::uint8_t>(2 * HighFlag(found_state_->symbol) + HighFlag(up.symbol));
  up.freq = FirstFreq(c, up.symbol);
  while (count != 0) {
    auto* made = reinterpret_cast<Context*>(AllocContext());
    if (made == nullptr) return nullptr;
    made->num_stats = 0;
    made->flags = flags;
    made->one = up;
    made->suffix = Offset(c);
    SetSuccessor(states[--count], Offset(made));
    c = made;
  }
  return c;
}

// The found symbol had no longer context: the suffixes that lack one too point to the text,
// and the first with one gets it made if needed; null when the memory runs out.
PpmdModel::Context* PpmdModel::ReduceOrder(State* suffix_state, Context* context) {
  Context* const first = context;
  const std::uint32_t up_branch = Offset(text_);
  SetSuccessor(found_state_, up_branch);
  ++order_fall_;
  Context* c = context;
  State* s = nullptr;
  for (;;) {
    if (suffix_state != nullptr) {
      c = SuffixOf(c);
      s = suffix_state;
      suffix_state = nullptr;
    } else {
      if (c->suffix == 0) return c;
      c = SuffixOf(c);
      if (c->num_stats != 0) {
        s = FindFound(c);
        Bump(c, s, 2);
      } else {
        s = &c->one;
        if (s->freq < 32) ++s->freq;
      }
    }
    if (Successor(s) != 0) break;
    SetSuccessor(s, up_branch);
    ++order_fall_;
  }
  if (Successor(s) <= up_branch) {
    State* const found = found_state_;
    found_state_ = s;
    Context* made = CreateSuccessors(false, nullptr, c);
    SetSuccessor(s, made == nullptr ? 0 : Offset(made));
    found_state_ = found;
  }
  if (order_fall_ == 1 && first == max_context_) {
    SetSuccessor(found_state_, Successor(s));
    --text_;
  }
  if (Successor(s) == 0) return nullptr;
  return ContextAt(Successor(s));
}

// Counts the found symbol in the suffix of the context it was found in, when it is rare
// there; the suffix's state of it, or null.
PpmdModel::State* PpmdModel::UpdateSuffix(Context* context) {
  if (found_state_->freq >= kMaxFreq / 4 || context->suffix == 0) return nullptr;
  Context* c = SuffixOf(context);
  if (c->num_stats == 0) {
    State* s = &c->one;
    if (s->freq < 32) ++s->freq;
    return s;
  }
  State* s = StatesOf(c);
  if (s->symbol != found_state_->symbol) {
    do {
      ++s;
    } while (s->symbol != found_state_->symbol);
    if (s[0].freq >= s[-1].freq) {
      std::swap(s[0], s[-1]);
      --s;
    }
  }
  Bump(c, s, 2);
  return s;
}

// Makes room for one more state in a context (a context of one symbol gets a block of
// states) and counts the escape its new symbol takes; false when the memory runs out.
bool PpmdModel::MakeRoom(Context* c, unsigned ns) {
  const unsigned ns1 = c->num_stats;
  if (ns1 == 0) {
    auto* states = reinterpret_cast<State*>(AllocUnits(0));
    if (states == nullptr) return false;
    *states = c->one;
    SetStats(c, Offset(states));
    if (states->freq < kMaxFreq / 4 - 1) {
      states->freq = static_cast<std::uint8_t>(states->freq << 1);
    } else {
      states->freq = kMaxFreq - 4;
    }
    SetSummFreq(c, (states->freq + init_esc_ + (ns > 2 ? 1U : 0U)) & 0xffff);
    return true;
  }
  if ((ns1 & 1) != 0) {
    // The states fill their block: it grows by a unit.
    const unsigned old_units = (ns1 + 1) >> 1;
    const unsigned index = IndexOf(old_units);
    if (index != IndexOf(old_units + 1)) {
      std::uint8_t* grown = AllocUnits(index + 1);
      if (grown == nullptr) return false;
      auto* old = reinterpret_cast<std::uint8_t*>(StatesOf(c));
      std::memcpy(grown, old, BytesOf(old_units));
      InsertNode(old, index);
      SetStats(c, Offset(grown));
    }
  }
  SetSummFreq(c, (SummFreq(c) + (3 * ns1 + 1 < ns ? 1U : 0U)) & 0xffff);
  return true;
}

// Adds the found symbol to a context that lacked it; false when the memory runs out.
bool PpmdModel::AddSymbol(Context* c, std::uint8_t symbol, std::uint32_t successor,
                          unsigned found_freq, unsigned s0, unsigned ns) {
  const unsigned ns1 = c->num_stats;
  if (!MakeRoom(c, ns)) return false;
  std::uint32_t cf = 2 * found_freq * (SummFreq(c) + 6);
  const std::uint32_t sf = s0 + SummFreq(c);
  if (cf < 6 * sf) {
    cf = 1 + (cf > sf ? 1U : 0U) + (cf >= 4 * sf ? 1U : 0U);
    SetSummFreq(c, (SummFreq(c) + 4) & 0xffff);
  } else {
    cf = 4 + (cf > 9 * sf ? 1U : 0U) + (cf > 12 * sf ? 1U : 0U) + (cf > 15 * sf ? 1U : 0U);
    SetSummFreq(c, (SummFreq(c) + cf) & 0xffff);
  }
  State* added = StatesOf(c) + ns1 + 1;
  SetSuccessor(added, successor);
  added->symbol = symbol;
  added->freq = static_cast<std::uint8_t>(cf);
  c->flags = static_cast<std::uint8_t>(c->flags | HighFlag(symbol));
  c->num_stats = static_cast<std::uint8_t>(ns1 + 1);
  return true;
}

// Most symbols are found in the first context, whose successor is made already: that path is
// compiled into DecodeRun's loop, and what is rarer (this update, rescaling, the search after
// an escape) stays out of it, so that the loop does not save and restore what they use.
[[gnu::noinline]] void PpmdModel::UpdateModel() {
  std::uint32_t found_successor = Successor(found_state_);
  const unsigned found_freq = found_state_->freq;
  const std::uint8_t found_symbol = found_state_->symbol;
  State* const suffix_state = UpdateSuffix(min_context_);

  Context* c = max_context_;
  if (order_fall_ == 0 && found_successor != 0) {
    Context* made = CreateSuccessors(true, suffix_state, min_context_);
    if (made == nullptr) {
      SetSuccessor(found_state_, 0);
      Restore(c);
    } else {
      SetSuccessor(found_state_, Offset(made));
      max_context_ = made;
    }
    return;
  }
  *text_++ = found_symbol;
  std::uint32_t successor = Offset(text_);
  if (text_ >= units_start_) {
    Restore(c);
    return;
  }
  if (found_successor == 0 || At(found_successor) < units_start_) {
    Context* made = found_successor == 0 ? ReduceOrder(suffix_state, min_context_)
                                         : CreateSuccessors(false, suffix_state, min_context_);
    if (made == nullptr) {
      Restore(c);
      return;
    }
    found_successor = Offset(made);
  }
  if (--order_fall_ == 0) {
    successor = found_successor;
    if (max_context_ != min_context_) --text_;
  }
  const unsigned ns = min_context_->num_stats;
  const unsigned s0 = SummFreq(min_context_) - ns - found_freq;
  for (; c != min_context_; c = SuffixOf(c)) {
    Prefetch(At(c->suffix));
    if (!AddSymbol(c, found_symbol, successor, found_freq, s0, ns)) {
      Restore(c);
      return;
    }
  }
  max_context_ = min_context_ = ContextAt(found_successor);
}

// Halves the counts of the context found in, keeps its states ordered by count and drops
// those that fall to 0.
[[gnu::noinline]] void PpmdModel::Rescale() {
  State* const stats = StatesOf(min_context_);
  State* s = found_state_;
  {
    const State found = *s;
    for (; s != stats; --s) s[0] = s[-1];
    *s = found;
  }
  unsigned esc_freq = SummFreq(min_context_) - s->freq;
  const unsigned adder = order_fall_ != 0 ? 1 : 0;
  s->freq = static_cast<std::uint8_t>((static_cast<std::uint8_t>(s->freq + 4) + adder) >> 1);
  unsigned sum_freq = s->freq;
  unsigned i = min_context_->num_stats;
  do {
    ++s;
    esc_freq -= s->freq;
    s->freq = static_cast<std::uint8_t>((s->freq + adder) >> 1);
    sum_freq += s->freq;
    if (s[0].freq > s[-1].freq) {
      State* at = s;
      const State moved = *at;
      do {
        at[0] = at[-1];
      } while (--at != stats && moved.freq > at[-1].freq);
      *at = moved;
    }
  } while (--i != 0);
  if (s->freq == 0) {
    DropZeroStates(s, esc_freq, sum_freq);
    return;
  }
  SetSummFreq(min_context_, (sum_freq + esc_freq - (esc_freq >> 1)) & 0xffff);
  min_context_->flags |= 0x04;
  found_state_ = StatesOf(min_context_);
}

void PpmdModel::DropZeroStates(State* last, unsigned esc_freq, unsigned sum_freq) {
  State* const stats = StatesOf(min_context_);
  const unsigned num_stats = min_context_->num_stats;
  unsigned dropped = 0;
  State* s = last;
  do {
    ++dropped;
  } while ((--s)->freq == 0);
  esc_freq += dropped;
  min_context_->num_stats = static_cast<std::uint8_t>(num_stats - dropped);
  if (min_context_->num_stats == 0) {
    State one = *stats;
    one.freq = static_cast<std::uint8_t>(
        std::min((2 * unsigned{one.freq} + esc_freq - 1) / std::max(esc_freq, 1U), kMaxFreq / 3));
    InsertNode(reinterpret_cast<std::uint8_t*>(stats), IndexOf((num_stats + 2) >> 1));
    ToOneState(min_context_, &one);
    found_state_ = &min_context_->one;
    return;
  }
  const unsigned old_units = (num_stats + 2) >> 1;
  const unsigned new_units = (unsigned{min_context_->num_stats} + 2) >> 1;
  if (old_units != new_units) {
    SetStats(min_context_,
             Offset(ShrinkUnits(reinterpret_cast<std::uint8_t*>(stats), old_units, new_units)));
  }
  unsigned flags = min_context_->flags & ~0x08U;
  s = StatesOf(min_context_);
  for (unsigned k = 0; k <= min_context_->num_stats; ++k) flags |= HighFlag(s[k].symbol);
  min_context_->flags = static_cast<std::uint8_t>(flags);
  SetSummFreq(min_context_, (sum_freq + esc_freq - (esc_freq >> 1)) & 0xffff);
  min_context_->flags |= 0x04;
  found_state_ = StatesOf(min_context_);
}

PpmdModel::See* PpmdModel::EscapeFreq(unsigned masked, std::uint32_t* esc_freq) {
  const unsigned ns = min_context_->num_stats;
  if (ns == 0xff) {
    *esc_freq = 1;
    return &dummy_see_;
  }
  See* see = &see_[kTables.ns_to_index[ns + 2] - 3]
                  [(SummFreq(min_context_) > 11 * (ns + 1) ? 1U : 0U) +
                   2 * (2 * ns < unsigned{SuffixOf(min_context_)->num_stats} + masked ? 1U : 0U) +
                   min_context_->flags];
  const unsigned r = unsigned{see->summ} >> see->shift;
  see->summ = static_cast<std::uint16_t>(see->summ - r);
  *esc_freq = r + (r == 0 ? 1U : 0U);
  return see;
}

[[gnu::always_inline]] inline void PpmdModel::NextContext() {
  Context* c = ContextAt(Successor(found_state_));
  if (order_fall_ == 0 && reinterpret_cast<std::uint8_t*>(c) >= units_start_) {
    min_context_ = max_context_ = c;
  } else {
    UpdateModel();
    min_context_ = max_context_;
  }
}

// The found symbol was not the context's first.
[[gnu::always_inline]] inline void PpmdModel::Update1() {
  State* s = found_state_;
  s->freq = static_cast<std::uint8_t>(s->freq + 4);
  SetSummFreq(min_context_, (SummFreq(min_context_) + 4) & 0xffff);
  if (s[0].freq > s[-1].freq) {
    std::swap(s[0], s[-1]);
    found_state_ = --s;
    if (s->freq > kMaxFreq) Rescale();
  }
  NextContext();
}

// The found symbol was the context's first.
[[gnu::always_inline]] inline void PpmdModel::Update1First() {
  const unsigned summ = SummFreq(min_context_);
  prev_success_ = 2 * unsigned{found_state_->freq} >= summ ? 1 : 0;
  run_length_ += static_cast<std::int32_t>(prev_success_);
  SetSummFreq(min_context_, (summ + 4) & 0xffff);
  found_state_->freq = static_cast<std::uint8_t>(found_state_->freq + 4);
  if (found_state_->freq > kMaxFreq) Rescale();
  NextContext();
}

[[gnu::always_inline]] inline void PpmdModel::UpdateBinary() {
  if (found_state_->freq < 196) ++found_state_->freq;
  prev_success_ = 1;
  ++run_length_;
  NextContext();
}

// The found symbol came after escapes.
void PpmdModel::Update2() {
  SetSummFreq(min_context_, (SummFreq(min_context_) + 4) & 0xffff);
  found_state_->freq = static_cast<std::uint8_t>(found_state_->freq + 4);
  if (found_state_->freq > kMaxFreq) Rescale();
  run_length_ = init_rl_;
  UpdateModel();
  min_context_ = max_context_;
}

// --- decoding

namespace {
constexpr std::uint8_t kOpen = 0xff;  // a symbol not yet ruled out by an escape
constexpr int kEscaped = 256;         // the context escaped; the masked search goes on
}  // namespace

[[gnu::always_inline]] inline int PpmdModel::DecodeInMany(PpmdRangeDecoder& range,
                                                          std::array<std::uint8_t, 256>& masked) {
  State* s = StatesOf(min_context_);
  const unsigned summ = SummFreq(min_context_);
  const std::uint32_t count = range.Threshold(summ);
  std::uint32_t high = s->freq;
  if (count < high) {
    Prefetch(At(Successor(s)));
    range.Take(0, s->freq);
    found_state_ = s;
    const std::uint8_t symbol = s->symbol;
    Update1First();
    return symbol;
  }
  prev_success_ = 0;
  for (unsigned i = min_context_->num_stats; i != 0; --i) {
    ++s;
    high += s->freq;
    if (high > count) {
      Prefetch(At(Successor(s)));
      range.Take(high - s->freq, s->freq);
      found_state_ = s;
      const std::uint8_t symbol = s->symbol;
      Update1();
      return symbol;
    }
  }
  if (count >= summ) return -2;
  range.Take(high, summ - high);
  masked.fill(kOpen);
  const State* stats = StatesOf(min_context_);
  for (unsigned k = 0; k <= min_context_->num_stats; ++k) masked[stats[k].symbol] = 0;
  return kEscaped;
}

[[gnu::always_inline]] inline int PpmdModel::DecodeInBinary(PpmdRangeDecoder& range,
                                                            std::array<std::uint8_t, 256>& masked) {
  State* const one = &min_context_->one;
  std::uint16_t& prob =
      bin_summ_[kTables.ns_to_index[one->freq - 1U]]
               [kTables.ns_to_bs_index[SuffixOf(min_context_)->num_stats] + prev_success_ +
                min_context_->flags + ((static_cast<std::uint32_t>(run_length_) >> 26) & 0x20)];
  const unsigned mean = (prob + (1U << (kPeriodBits - 2))) >> kPeriodBits;
  if (range.BinaryThreshold() < prob) {
    Prefetch(At(Successor(one)));
    range.Take(0, prob);
    prob = static_cast<std::uint16_t>(prob + (1U << 7) - mean);
    found_state_ = one;
    const std::uint8_t symbol = one->symbol;
    UpdateBinary();
    return symbol;
  }
  range.Take(prob, kBinScale - prob);
  prob = static_cast<std::uint16_t>(prob - mean);
  init_esc_ = kExpEscape[prob >> 10];
  masked.fill(kOpen);
  masked[one->symbol] = 0;
  prev_success_ = 0;
  return kEscaped;
}

// A state's count, or 0 when its symbol was ruled out.
std::uint32_t PpmdModel::OpenFreq(const State* s, const std::array<std::uint8_t, 256>& masked) {
  return std::uint32_t{s->freq} & masked[s->symbol];
}

// After an escape: the shorter contexts, each without the symbols already ruled out.
[[gnu::noinline]] int PpmdModel::DecodeMasked(PpmdRangeDecoder& range,
                                              std::array<std::uint8_t, 256>& masked) {
  for (;;) {
    const unsigned num_masked = min_context_->num_stats;
    do {
      ++order_fall_;
      if (min_context_->suffix == 0) return -1;
      min_context_ = SuffixOf(min_context_);
    } while (min_context_->num_stats == num_masked);
    // The next escape, if any, goes on to the suffix.
    Prefetch(At(min_context_->suffix));
    State* const stats = StatesOf(min_context_);
    const State* const end = stats + min_context_->num_stats + 1;
    // Over every state, without a branch on each: whether a symbol is masked is as good as
    // random, and a masked state adds nothing.
    std::uint32_t high = 0;
    for (const State* s = stats; s != end; ++s) high += OpenFreq(s, masked);
    std::uint32_t freq_sum = 0;
    See* see = EscapeFreq(num_masked, &freq_sum);
    freq_sum += high;
    const std::uint32_t count = range.Threshold(freq_sum);
    if (count < high) {
      // The open counts before `end` add up to `high`, above `count`: the walk stops there.
      State* s = stats;
      std::uint32_t below = OpenFreq(s, masked);
      while (below <= count) below += OpenFreq(++s, masked);
      Prefetch(At(Successor(s)));
      range.Take(below - s->freq, s->freq);
      if (see->shift < kPeriodBits && --see->count == 0) {
        see->summ = static_cast<std::uint16_t>(see->summ << 1);
        see->count = static_cast<std::uint8_t>(3U << see->shift++);
      }
      found_state_ = s;
      const std::uint8_t symbol = s->symbol;
      Update2();
      return symbol;
    }
    if (count >= freq_sum) return -2;
    range.Take(high, freq_sum - high);
    see->summ = static_cast<std::uint16_t>(see->summ + freq_sum);
    // The masked ones are 0 already.
    for (const State* s = stats; s != end; ++s) masked[s->symbol] = 0;
  }
}

[[gnu::always_inline]] inline int PpmdModel::DecodeNext(PpmdRangeDecoder& range) {
  std::array<std::uint8_t, 256> masked;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  // The suffix is read after an escape and by the update of most symbols.
  Prefetch(At(min_context_->suffix));
  const int first =
      min_context_->num_stats != 0 ? DecodeInMany(range, masked) : DecodeInBinary(range, masked);
  if (first != kEscaped) return first;
  return DecodeMasked(range, masked);
}

int PpmdModel::DecodeSymbol(PpmdRangeDecoder& range) {
  return DecodeNext(range);
}

std::size_t PpmdModel::DecodeRun(PpmdRangeDecoder& range, std::span<std::uint8_t> out, int* stop) {
  std::size_t done = 0;
  while (done < out.size()) {
    const int symbol = DecodeNext(range);
    if (symbol < 0 || range.overran()) {
      *stop = symbol < 0 ? symbol : 0;
      return done;
    }
    out[done++] = static_cast<std::uint8_t>(symbol);
  }
  *stop = 0;
  return done;
}

}  // namespace ruk::tools::ziparchive::methods
