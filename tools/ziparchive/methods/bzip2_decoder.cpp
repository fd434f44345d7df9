// bzip2 entries, decoded by libbz2 block by block, the blocks ahead of the one being given on
// other threads. A block starts with a 48-bit marker at any bit position; libbz2 reads only
// whole streams from a byte boundary, so each block found is given a stream of its own: the
// stream header, the block's bits shifted into place, an end marker and the block's CRC as
// the stream's. The markers are found by their bits, and those bits may also occur inside a
// block's data. What is given is therefore only ever a block that libbz2 read from a start
// known to be one (the first after the header, then where the last one given ended) to
// exactly the next marker found, consuming its own stream to the last byte, its CRC checked
// by libbz2. For a block that does not end at the next marker found, libbz2 is asked where it
// ends (within a byte), and the block is read again through the marker found there: any
// marker found inside it is passed over, and a damaged stream is refused where a single
// reading would refuse it.
// (Neither marker's bits overlap either marker's at a shift below 45 bits, so a block that
// ended before its own stream's end marker would leave bytes of that stream unread.) The
// stream's CRC, folded from the blocks' as libbz2 folds it, is checked at the end marker.
#include "tools/ziparchive/methods/bzip2_decoder.h"

#include "tools/ziparchive/methods/codec_libraries.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace ruk::tools::ziparchive::methods {
namespace {

constexpr std::uint64_t kBlockMarker = 0x314159265359;
constexpr std::uint64_t kEndMarker = 0x177245385090;
constexpr int kMarkerBits = 48;
constexpr int kCrcBits = 32;
constexpr std::uint64_t kHeaderBits = 32;  // "BZh" and the block size digit
constexpr std::size_t kReadChunk = std::size_t{256} << 10;
// A block's bytes a helper keeps; a block that gives more (long runs expand up to 50 times)
// is checked there and its bytes given by a second reading on the caller's thread.
constexpr std::size_t kKeptBytes = std::size_t{4} << 20;
constexpr std::size_t kMostHelpers = 4;
// The most bits one block can take: every one of its symbols (at most the block size and an
// end) in a code of at most 20 bits, with a megabit for its tables and selectors.
constexpr std::uint64_t kMostBlockBits =
    (std::uint64_t{900000} + 1) * 20 + (std::uint64_t{1} << 20);

// `count` bits (at most 57) from bit `at` of `bytes`, the first bit the most significant;
// the bytes they lie in must be there.
std::uint64_t BitsAt(const std::uint8_t* bytes, std::uint64_t at, int count) {
  const std::uint8_t* from = bytes + at / 8;
  const int skip = static_cast<int>(at % 8);
  const int wanted = (skip + count + 7) / 8;
  std::uint64_t value = 0;
  for (int i = 0; i < wanted; ++i) value = value << 8 | from[i];
  return (value >> (wanted * 8 - skip - count)) & ((std::uint64_t{1} << count) - 1);
}

// Bits appended to bytes, the first the most significant.
class BitAppender {
 public:
  explicit BitAppender(std::vector<std::uint8_t>& to) : to_(to) {}
  void Put(std::uint64_t value, int count) {
    pending_ = pending_ << count | value;
    count_ += count;
    while (count_ >= 8) {
      count_ -= 8;
      to_.push_back(static_cast<std::uint8_t>(pending_ >> count_));
    }
  }
  void Finish() {
    if (count_ > 0) to_.push_back(static_cast<std::uint8_t>(pending_ << (8 - count_)));
    count_ = 0;
  }

 private:
  std::vector<std::uint8_t>& to_;
  std::uint64_t pending_ = 0;
  int count_ = 0;
};

// For each byte value, the bit offsets k (0-7) at which a marker starting k bits into the
// byte before gives this byte: bits 0-7 for the block marker, 8-15 for the end marker.
constexpr std::array<std::uint16_t, 256> kMarkerBytes = [] {
  std::array<std::uint16_t, 256> table{};
  for (int k = 0; k < 8; ++k) {
    table[(kBlockMarker >> (32 + k)) & 0xff] |= static_cast<std::uint16_t>(1u << k);
    table[(kEndMarker >> (32 + k)) & 0xff] |= static_cast<std::uint16_t>(1u << (8 + k));
  }
  return table;
}();

// One block's bits and what reading it gave.
struct Segment {
  std::uint64_t from = 0;            // bit of its block marker
  std::uint64_t to = 0;              // bit of the next marker found
  bool ends_stream = false;          // the marker at `to` is the end marker
  std::uint32_t crc = 0;             // the block's, as stored after its marker
  std::vector<std::uint8_t> stream;  // a stream of its own
  enum class State { kWaiting, kTaken, kRead } state = State::kWaiting;
  bool sound_start = false;  // it starts with a block marker and may be one block long
  bool sound = false;        // read as one whole block ending at `to`
  bool kept = false;         // its bytes are all in `bytes`
  std::vector<std::uint8_t> bytes;
};

// Where a segment's bytes go as libbz2 gives them: kept while they fit in kKeptBytes, then
// only counted.
class SegmentBytes {
 public:
  explicit SegmentBytes(std::vector<std::uint8_t>& bytes) : bytes_(bytes) { bytes_.clear(); }
  // Room for the next bytes.
  std::span<std::uint8_t> Room() {
    if (keeping_ && used_ == bytes_.size()) {
      if (used_ >= kKeptBytes) {
        keeping_ = false;
        bytes_ = {};
      } else {
        bytes_.resize(std::min(kKeptBytes, std::max(used_ * 2, std::size_t{1} << 20)));
      }
    }
    if (keeping_) return std::span(bytes_).subspan(used_);
    spill_.resize(std::size_t{1} << 20);
    return spill_;
  }
  void Took(std::size_t count) { used_ += keeping_ ? count : 0; }
  // True when every byte is kept; else none is.
  bool Finish(bool sound) {
    const bool kept = sound && keeping_;
    if (kept)
      bytes_.resize(used_);
    else
      bytes_ = {};
    return kept;
  }

 private:
  std::vector<std::uint8_t>& bytes_;
  std::vector<std::uint8_t> spill_;
  std::size_t used_ = 0;
  bool keeping_ = true;
};

// Reads `segment`'s own stream through: true when libbz2 read it whole as one sound block.
// Its bytes are kept unless they pass kKeptBytes.
bool ReadSegment(Segment& segment) {
  segment.kept = false;
  SegmentBytes bytes(segment.bytes);
  bz_stream z{};
  if (libbz2::BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK) return false;
  z.next_in = reinterpret_cast<char*>(segment.stream.data());
  z.avail_in = static_cast<unsigned>(segment.stream.size());
  bool sound = false;
  for (;;) {
    const std::span<std::uint8_t> room = bytes.Room();
    z.next_out = reinterpret_cast<char*>(room.data());
    z.avail_out = static_cast<unsigned>(room.size());
    const unsigned in_before = z.avail_in;
    const int status = libbz2::BZ2_bzDecompress(&z);
    const std::size_t produced = room.size() - z.avail_out;
    bytes.Took(produced);
    if (status == BZ_STREAM_END) {
      sound = z.avail_in == 0;
      break;
    }
    // No progress: it wants input past its own stream's end, cut short.
    if (status != BZ_OK || (z.avail_in == in_before && produced == 0)) break;
  }
  libbz2::BZ2_bzDecompressEnd(&z);
  segment.kept = bytes.Finish(sound);
  return sound;
}

class Bzip2Decoder : public Decoder {
 public:
  Bzip2Decoder(RawInput& input, const EntryParameters& entry, Bzip2Sharing sharing)
      : input_(input), sharing_(std::move(sharing)), remaining_(entry.uncompressed_size) {
    std::sort(sharing_.stray_starts.begin(), sharing_.stray_starts.end());
  }
  Bzip2Decoder(const Bzip2Decoder&) = delete;
  Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;
  ~Bzip2Decoder() override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
    if (streaming_) libbz2::BZ2_bzDecompressEnd(&front_stream_);
  }

  DecodeStatus Decode(std::span<std::uint8_t> out, std::size_t* produced) override {
    *produced = 0;
    if (status_ != DecodeStatus::kMore) return status_;
    while (*produced < out.size()) {
      if (front_ready_) {
        if (!Give(out, produced)) return status_;
        continue;
      }
      if (ended_) return status_ = DecodeStatus::kEnd;
      if (!PrepareFront()) return status_;
    }
    return DecodeStatus::kMore;
  }

 private:
  // --- the compressed bytes, read ahead and cut at the markers found ---

  bool Fail(DecodeStatus status) {
    status_ = status;
    return false;
  }

  // More of the entry's bytes into held_; false at its end or on a failed read (status_).
  bool ReadMore() {
    if (input_ended_) return false;
    const std::size_t used = held_.size();
    held_.resize(used + kReadChunk);
    const std::ptrdiff_t got = input_.Read(std::span(held_).subspan(used));
    held_.resize(used + static_cast<std::size_t>(std::max<std::ptrdiff_t>(got, 0)));
    if (got < 0) {
      input_ended_ = true;
      read_failed_ = true;
      return false;
    }
    if (got == 0) input_ended_ = true;
    return got > 0;
  }

  std::uint64_t held_bits() const { return (held_at_ + held_.size()) * 8; }
  std::uint64_t Bits(std::uint64_t at, int count) const {
    return BitsAt(held_.data(), at - held_at_ * 8, count);
  }

  // Until the header is read: its block size, and the first block's marker right after it.
  bool ReadHeader() {
    while (held_.size() < 14 && ReadMore()) {
    }
    if (read_failed_) return Fail(DecodeStatus::kReadError);
    if (held_.size() < 10 || std::memcmp(held_.data(), "BZh", 3) != 0 || held_[3] < '1' ||
        held_[3] > '9') {
      SetReason("not a bzip2 stream");
      return Fail(DecodeStatus::kDamaged);
    }
    level_ = static_cast<char>(held_[3]);
    const std::uint64_t first = Bits(kHeaderBits, kMarkerBits);
    if (first == kEndMarker) {
      // An empty stream: its CRC is that of no blocks.
      if (held_.size() < 14 || Bits(kHeaderBits + kMarkerBits, kCrcBits) != 0) {
        SetReason("stream CRC does not match");
        return Fail(DecodeStatus::kDamaged);
      }
      ended_ = true;
      return true;
    }
    if (first != kBlockMarker) {
      SetReason("no block after the stream header");
      return Fail(DecodeStatus::kDamaged);
    }
    open_from_ = kHeaderBits;
    scanned_to_ = kHeaderBits + 1;
    header_read_ = true;
    return true;
  }

  // Cuts a segment at every marker found in the bytes held, from scanned_to_ on.
  void Scan() {
    const std::size_t size = held_.size();
    if (size < 8) return;
    std::uint64_t i = scanned_to_ / 8 > held_at_ ? scanned_to_ / 8 - held_at_ : 0;
    if (i > 0) --i;  // a marker may start in the byte before the one that shows it
    for (; i + 7 <= size; ++i) {
      const std::uint16_t starts = kMarkerBytes[held_[i + 1]];
      if (starts == 0) continue;
      for (int k = 0; k < 8; ++k) {
        if ((starts & (0x101u << k)) == 0) continue;
        const std::uint64_t at = (held_at_ + i) * 8 + static_cast<std::uint64_t>(k);
        if (at < scanned_to_) continue;
        const std::uint64_t bits =
            BitsAt(held_.data() + i, static_cast<std::uint64_t>(k), kMarkerBits);
        if (bits != kBlockMarker && bits != kEndMarker) continue;
        CutStraysBefore(at);
        Cut(at, bits == kEndMarker);
      }
    }
    const std::uint64_t scanned = (held_at_ + size - 6) * 8;
    CutStraysBefore(scanned);
    scanned_to_ = std::max(scanned_to_, scanned);
  }

  // The test's stray starts before `limit`, in order with the markers found.
  void CutStraysBefore(std::uint64_t limit) {
    while (stray_ < sharing_.stray_starts.size() && sharing_.stray_starts[stray_] < limit) {
      const std::uint64_t at = sharing_.stray_starts[stray_++];
      if (at > open_from_) Cut(at, false);
    }
  }

  void Cut(std::uint64_t at, bool end_marker) {
    if (at <= open_from_) return;
    auto segment = std::make_shared<Segment>();
    segment->from = open_from_;
    segment->to = at;
    segment->ends_stream = end_marker;
    open_from_ = at;
    Prepare(*segment);
    cut_.push_back(segment);
    // A segment from an end marker is read only as a part of a block that holds its bits.
    if (segment->sound_start && helper_count() > 0) Queue(segment);
  }

  // The segment's own stream, and whether it may be a block at all.
  void Prepare(Segment& segment) {
    segment.stream.clear();
    const std::uint64_t bits = segment.to - segment.from;
    if (bits < kMarkerBits + kCrcBits || bits > kMostBlockBits ||
        Bits(segment.from, kMarkerBits) != kBlockMarker)
      return;
    segment.crc = static_cast<std::uint32_t>(Bits(segment.from + kMarkerBits, kCrcBits));
    segment.stream.reserve(static_cast<std::size_t>(bits / 8) + 16);
    segment.stream = {'B', 'Z', 'h', static_cast<std::uint8_t>(level_)};
    BitAppender tail(segment.stream);
    AppendBits(segment.from, segment.to, segment.stream, tail);
    tail.Put(kEndMarker, kMarkerBits);
    tail.Put(segment.crc, kCrcBits);
    tail.Finish();
    segment.sound_start = true;
  }

  // The held bits [from, to) after `stream`'s whole bytes, the last few through `tail`.
  void AppendBits(std::uint64_t from, std::uint64_t to, std::vector<std::uint8_t>& stream,
                  BitAppender& tail) const {
    const std::uint64_t start = from - held_at_ * 8;
    const std::uint8_t* bytes = held_.data() + start / 8;
    const int shift = static_cast<int>(start % 8);
    const auto whole = static_cast<std::size_t>((to - from) / 8);
    if (shift == 0) {
      stream.insert(stream.end(), bytes, bytes + whole);
    } else {
      // The byte after the last whole one is held: it holds bits before `to`.
      for (std::size_t j = 0; j < whole; ++j)
        stream.push_back(
            static_cast<std::uint8_t>(bytes[j] << shift | bytes[j + 1] >> (8 - shift)));
    }
    const int rest = static_cast<int>((to - from) % 8);
    if (rest > 0) tail.Put(Bits(from + whole * 8, rest), rest);
  }

  // Reads and cuts until `segments` are cut, the entry ends, or a block too long for one is
  // held open; false on a failed read.
  bool CutAhead(std::size_t segments) {
    while (cut_.size() < segments && !input_ended_ && held_bits() - open_from_ <= kMostBlockBits) {
      ReadMore();
      Scan();
    }
    if (read_failed_ && cut_.size() < segments) return Fail(DecodeStatus::kReadError);
    return true;
  }

  // --- the helpers ---

  std::size_t helper_count() const { return sharing_.helpers; }

  void Queue(const std::shared_ptr<Segment>& segment) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(segment);
      if (helpers_.size() < helper_count() && queue_.size() > 1)
        helpers_.emplace_back([this] { Help(); });
    }
    work_.notify_one();
  }

  void Help() {
    for (;;) {
      std::shared_ptr<Segment> segment;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        segment = std::move(queue_.front());
        queue_.pop_front();
        segment->state = Segment::State::kTaken;
      }
      bool sound = false;
      try {
        sound = ReadSegment(*segment);
      } catch (...) {
        // Read again on the caller's thread, where what failed is said.
        sound = false;
      }
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        segment->sound = sound;
        segment->state = Segment::State::kRead;
      }
      read_.notify_all();
    }
  }

  // The segment read, here when no helper has taken it yet.
  void Await(Segment& segment) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (segment.state == Segment::State::kWaiting) {
      const auto it = std::find_if(queue_.begin(), queue_.end(),
                                   [&](const auto& queued) { return queued.get() == &segment; });
      if (it != queue_.end()) queue_.erase(it);
      segment.state = Segment::State::kTaken;
      lock.unlock();
      const bool sound = segment.sound_start && ReadSegment(segment);
      lock.lock();
      segment.sound = sound;
      segment.state = Segment::State::kRead;
      return;
    }
    read_.wait(lock, [&] { return segment.state == Segment::State::kRead; });
  }

  // The segment no longer to be read: out of the queue, or read through by its helper.
  void Drop(Segment& segment) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (segment.state == Segment::State::kWaiting) {
      const auto it = std::find_if(queue_.begin(), queue_.end(),
                                   [&](const auto& queued) { return queued.get() == &segment; });
      if (it != queue_.end()) queue_.erase(it);
      segment.state = Segment::State::kRead;
      return;
    }
    read_.wait(lock, [&] { return segment.state == Segment::State::kRead; });
  }

  // --- giving the blocks in order ---

  // The first segment read as a block, joined with those after it while it is not one.
  bool PrepareFront() {
    if (!header_read_ && !ReadHeader()) return false;
    if (ended_) return true;
    for (;;) {
      if (!CutAhead(helper_count() + 2)) return false;
      if (cut_.empty()) {
        SetReason("stream ends inside a block");
        return Fail(DecodeStatus::kDamaged);
      }
      Segment& front = *cut_.front();
      Await(front);
      if (front.sound) break;
      if (!Join()) return false;
      if (damaged_) return true;
    }
    Segment& front = *cut_.front();
    combined_ = (combined_ << 1 | combined_ >> 31) ^ front.crc;
    if (front.ends_stream && !StreamCrcMatches(front)) return false;
    given_ = 0;
    front_ready_ = true;
    // A block whose bytes were not kept is read again as it is given.
    return front.kept || StartStreaming(front);
  }

  // The stream's CRC after the end marker that ends `last`, against the blocks' folded.
  bool StreamCrcMatches(const Segment& last) {
    const std::uint64_t crc_end = last.to + kMarkerBits + kCrcBits;
    while (held_bits() < crc_end && ReadMore()) {
    }
    if (held_bits() < crc_end) {
      if (read_failed_) return Fail(DecodeStatus::kReadError);
      SetReason("stream ends inside its end marker");
      return Fail(DecodeStatus::kDamaged);
    }
    if (Bits(last.to + kMarkerBits, kCrcBits) != combined_) {
      SetReason("stream CRC does not match");
      return Fail(DecodeStatus::kDamaged);
    }
    return true;
  }

  // The front segment, which is not one block, joined with those after it up to where its
  // block ends as libbz2 reads it; false when it ends at no marker found.
  bool Join() {
    const Segment& front = *cut_.front();
    while (held_bits() < front.from + kMostBlockBits + 8 && ReadMore()) {
    }
    if (read_failed_) return Fail(DecodeStatus::kReadError);
    Scan();
    if (const auto end = BlockEnd(front.from)) {
      for (std::size_t k = 1; k < cut_.size() && cut_[k]->to <= end->second; ++k) {
        if (cut_[k]->to <= end->first) continue;
        auto joined = std::make_shared<Segment>();
        joined->from = front.from;
        joined->to = cut_[k]->to;
        joined->ends_stream = cut_[k]->ends_stream;
        Prepare(*joined);
        if (!joined->sound_start || !ReadSegment(*joined)) continue;
        joined->sound = true;
        joined->state = Segment::State::kRead;
        for (std::size_t i = 1; i <= k; ++i) Drop(*cut_[i]);
        cut_.erase(cut_.begin(), cut_.begin() + static_cast<std::ptrdiff_t>(k));
        cut_.front() = joined;
        return true;
      }
    }
    return GiveDamaged();
  }

  // A block that is not one: given as a single reading gives it, up to where libbz2 finds it
  // damaged (its bytes may pass the declared size first).
  bool GiveDamaged() {
    Segment& front = *cut_.front();
    std::vector<std::uint8_t> stream = {'B', 'Z', 'h', static_cast<std::uint8_t>(level_)};
    BitAppender tail(stream);
    AppendBits(front.from, std::min(held_bits(), front.from + kMostBlockBits + 8), stream, tail);
    tail.Finish();
    front.stream = std::move(stream);
    front.kept = false;
    front.ends_stream = false;
    damaged_ = true;
    given_ = 0;
    front_ready_ = true;
    return StartStreaming(front);
  }

  bool StartStreaming(Segment& front) {
    front_stream_ = bz_stream{};
    if (libbz2::BZ2_bzDecompressInit(&front_stream_, 0, 0) != BZ_OK)
      return Fail(DecodeStatus::kDamaged);
    streaming_ = true;
    front_stream_.next_in = reinterpret_cast<char*>(front.stream.data());
    front_stream_.avail_in = static_cast<unsigned>(front.stream.size());
    return true;
  }

  // The bits (first, second] the end of the block from `from` lies in, as libbz2 reads it
  // from the bits held: with no room for its bytes, libbz2 reads a block's bits to its last
  // byte and stops there, before the next marker. Nullopt when the block is damaged or does
  // not end in the bits held.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> BlockEnd(std::uint64_t from) const {
    std::vector<std::uint8_t> stream = {'B', 'Z', 'h', static_cast<std::uint8_t>(level_)};
    BitAppender tail(stream);
    AppendBits(from, std::min(held_bits(), from + kMostBlockBits + 8), stream, tail);
    tail.Finish();
    bz_stream z{};
    if (libbz2::BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK) return std::nullopt;
    char none = 0;
    z.next_in = reinterpret_cast<char*>(stream.data());
    z.avail_in = static_cast<unsigned>(stream.size());
    z.next_out = &none;
    z.avail_out = 0;
    const int status = libbz2::BZ2_bzDecompress(&z);
    const unsigned left = z.avail_in;
    libbz2::BZ2_bzDecompressEnd(&z);
    if (status != BZ_OK || left == 0) return std::nullopt;
    const std::uint64_t read_to = from + (stream.size() - left) * 8 - kHeaderBits;
    return std::pair{read_to - 8, read_to};
  }

  // The front block's bytes into `out`; the next block made the front once they are given.
  // With the declared size reached, one byte of room shows whether the block ends there.
  bool Give(std::span<std::uint8_t> out, std::size_t* produced) {
    Segment& front = *cut_.front();
    std::uint8_t past = 0;
    const bool at_size = remaining_ == 0;
    std::uint8_t* room = at_size ? &past : out.data() + *produced;
    const std::size_t room_size =
        at_size
            ? 1
            : static_cast<std::size_t>(std::min<std::uint64_t>(out.size() - *produced, remaining_));
    std::size_t count = 0;
    if (streaming_) {
      front_stream_.next_out = reinterpret_cast<char*>(room);
      front_stream_.avail_out = static_cast<unsigned>(std::min<std::size_t>(room_size, 1u << 30));
      const unsigned before = front_stream_.avail_out;
      const unsigned in_before = front_stream_.avail_in;
      const int status = libbz2::BZ2_bzDecompress(&front_stream_);
      count = before - front_stream_.avail_out;
      if (status == BZ_OK && (count > 0 || in_before != front_stream_.avail_in))
        return Took(count, at_size, produced);
      libbz2::BZ2_bzDecompressEnd(&front_stream_);
      streaming_ = false;
      if (status != BZ_STREAM_END || damaged_) {
        SetReason("damaged block");
        return Fail(DecodeStatus::kDamaged);
      }
      if (!Took(count, at_size, produced)) return false;
    } else {
      count = std::min(room_size, front.bytes.size() - given_);
      std::memcpy(room, front.bytes.data() + given_, count);
      given_ += count;
      if (!Took(count, at_size, produced)) return false;
      if (given_ < front.bytes.size()) return true;
    }
    // The block is given whole.
    front_ready_ = false;
    if (front.ends_stream) {
      ended_ = true;
      return true;
    }
    cut_.pop_front();
    Trim();
    return true;
  }

  // `count` bytes given, or found past the declared size.
  bool Took(std::size_t count, bool at_size, std::size_t* produced) {
    if (at_size && count > 0) {
      SetReason(std::string(kBzip2PastDeclaredSize));
      return Fail(DecodeStatus::kDamaged);
    }
    remaining_ -= count;
    *produced += count;
    return true;
  }

  // Drops the bytes before the first segment still needed.
  void Trim() {
    const std::uint64_t keep = (cut_.empty() ? open_from_ : cut_.front()->from) / 8;
    const std::size_t dead = static_cast<std::size_t>(keep - held_at_);
    if (dead < kReadChunk || dead * 2 < held_.size()) return;
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(dead));
    held_at_ = keep;
  }

  RawInput& input_;
  Bzip2Sharing sharing_;
  std::size_t stray_ = 0;
  DecodeStatus status_ = DecodeStatus::kMore;
  std::uint64_t remaining_;  // of the declared size

  std::vector<std::uint8_t> held_;  // the entry's bytes from held_at_ on
  std::uint64_t held_at_ = 0;
  bool input_ended_ = false;
  bool read_failed_ = false;
  bool header_read_ = false;
  char level_ = '9';
  std::uint64_t scanned_to_ = 0;  // every marker before it found
  std::uint64_t open_from_ = 0;   // the last marker found, where the next segment starts
  std::deque<std::shared_ptr<Segment>> cut_;  // in order, the first the one being given

  std::uint32_t combined_ = 0;
  bool front_ready_ = false;
  std::size_t given_ = 0;
  bool streaming_ = false;
  bz_stream front_stream_{};
  bool ended_ = false;
  bool damaged_ = false;  // the front is given up to its damage

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable read_;
  std::deque<std::shared_ptr<Segment>> queue_;
  std::vector<std::thread> helpers_;
  bool stopping_ = false;
};

}  // namespace

Bzip2Sharing DefaultBzip2Sharing() {
  const unsigned processors = std::thread::hardware_concurrency();
  Bzip2Sharing sharing;
  sharing.helpers = std::min<std::size_t>(kMostHelpers, processors > 1 ? processors - 1 : 0);
  return sharing;
}

std::unique_ptr<Decoder> MakeBzip2Decoder(RawInput& input, const EntryParameters& entry,
                                          const Bzip2Sharing& sharing) {
  if (!libbz2::Load()) return nullptr;
  return std::make_unique<Bzip2Decoder>(input, entry, sharing);
}

}  // namespace ruk::tools::ziparchive::methods
