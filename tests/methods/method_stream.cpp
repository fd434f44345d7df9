/*
 * Feeds compressed bytes to a decoder from memory and gathers what comes out, checking the
 * decoder's conduct on the way. An in-memory input goes into a decoder made by a given factory or
 * by method number, and one shared loop drains it until the status is no longer kMore. Compressed
 * streams come from real archives, read through libzip and the raw directory records, or are
 * written bit by bit. A made stream can also be wrapped as a one-entry archive for other readers.
 */
#include "tests/methods/method_stream.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/ziparchive/methods/dispatch.h"

namespace ruk::methods_test {

std::ptrdiff_t MemoryInput::Read(std::span<std::uint8_t> out) {
  // The failure shows only once the bytes before it are handed out: with 10000 bytes, chunks of
  // 4096 and failure after 5000, ample room gets 4096, then 904, then -1. At the plain end, take
  // is 0.
  if (at_ >= fail_after_) return -1;
  const std::size_t take = std::min({out.size(), chunk_, bytes_.size() - at_, fail_after_ - at_});
  std::memcpy(out.data(), bytes_.data() + at_, take);
  at_ += take;
  return static_cast<std::ptrdiff_t>(take);
}

Decoded DecodeAll(Decoder& decoder, std::size_t out_chunk) {
  Decoded result;
  Bytes room(out_chunk);
  while (true) {
    std::size_t produced = 0;
    result.status = decoder.Decode(room, &produced);
    EXPECT_LE(produced, room.size());
    result.bytes.insert(result.bytes.end(), room.begin(),
                        room.begin() + static_cast<std::ptrdiff_t>(produced));
    if (result.status != DecodeStatus::kMore) {
      result.reason = decoder.reason();
      // An ended stream stays ended: asked again, it gives the same answer and nothing more.
      std::size_t again = 0;
      EXPECT_EQ(decoder.Decode(room, &again), result.status);
      EXPECT_EQ(again, 0u);
      break;
    }
    // Without this stop, a decoder that makes no progress would loop forever.
    if (produced == 0) {
      ADD_FAILURE() << "kMore with nothing written";
      break;
    }
  }
  return result;
}

Decoded DecodeBytes(Factory factory, const EntryParameters& entry,
                    std::span<const std::uint8_t> raw, std::size_t in_chunk,
                    std::size_t out_chunk) {
  // Declared before the decoder, so it is destroyed after it.
  MemoryInput input(raw, in_chunk);
  const auto decoder = factory(input, entry);
  Decoded decoded = DecodeAll(*decoder, out_chunk);
  EXPECT_LE(input.consumed(), raw.size());
  EXPECT_LE(decoded.bytes.size(), entry.uncompressed_size);
  return decoded;
}

Decoded DecodeByMethod(const EntryParameters& entry, std::span<const std::uint8_t> raw,
                       std::uint64_t cap, std::size_t in_chunk, std::size_t out_chunk) {
  MemoryInput input(raw, in_chunk);
  const auto decoder = tools::ziparchive::methods::MakeDecoder(input, entry, cap);
  EXPECT_NE(decoder, nullptr);
  // EXPECT_NE does not leave the function, so this return prevents the null dereference below.
  if (decoder == nullptr) return {};
  Decoded decoded = DecodeAll(*decoder, out_chunk);
  EXPECT_LE(input.consumed(), raw.size());
  EXPECT_LE(decoded.bytes.size(), entry.uncompressed_size);
  return decoded;
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

namespace {

std::uint32_t Le(const Bytes& b, std::size_t at, int size) {
  std::uint32_t value = 0;
  // Goes from the highest byte down, so 50 4b 05 06 reads as 0x06054b50. A position past the end
  // throws through at().
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | b.at(at + static_cast<std::size_t>(i));
  return value;
}

}  // namespace

std::vector<RawEntry> ReadRawEntries(const std::string& archive) {
  std::vector<RawEntry> entries;
  std::ifstream in(archive, std::ios::binary);
  const Bytes whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The end record, then the central directory's records for the general-purpose flags,
  // which libzip does not show.
  std::size_t end = whole.size() >= 22 ? whole.size() - 22 : 0;
  while (end > 0 && Le(whole, end, 4) != 0x06054b50) --end;
  // Offset 10 holds the total entry count, offset 16 where the central directory starts.
  const std::size_t count = Le(whole, end + 10, 2);
  std::size_t at = Le(whole, end + 16, 4);
  int error = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
  EXPECT_NE(zip, nullptr) << archive;
  if (zip == nullptr) return entries;
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(Le(whole, at, 4), 0x02014b50u);
    RawEntry entry;
    entry.parameters.flags = static_cast<std::uint16_t>(Le(whole, at + 8, 2));
    entry.parameters.method = static_cast<std::uint16_t>(Le(whole, at + 10, 2));
    entry.crc = Le(whole, at + 16, 4);
    entry.parameters.compressed_size = Le(whole, at + 20, 4);
    entry.parameters.uncompressed_size = Le(whole, at + 24, 4);
    const std::size_t name_size = Le(whole, at + 28, 2);
    entry.name.assign(whole.begin() + static_cast<std::ptrdiff_t>(at + 46),
                      whole.begin() + static_cast<std::ptrdiff_t>(at + 46 + name_size));
    // Steps over the 46 fixed bytes, name, extra field and comment. It must come before the
    // continue below, or the next round would read the same record again under a new index.
    at += 46 + name_size + Le(whole, at + 30, 2) + Le(whole, at + 32, 2);
    // ZIP_FL_COMPRESSED hands over the stored bytes without decoding them.
    zip_file_t* file = zip_fopen_index(zip, i, ZIP_FL_COMPRESSED);
    EXPECT_NE(file, nullptr) << entry.name;
    if (file == nullptr) continue;
    entry.raw.resize(entry.parameters.compressed_size);
    const zip_int64_t got = zip_fread(file, entry.raw.data(), entry.raw.size());
    EXPECT_EQ(got, static_cast<zip_int64_t>(entry.raw.size())) << entry.name;
    zip_fclose(file);
    entries.push_back(std::move(entry));
  }
  zip_close(zip);
  return entries;
}

void BitWriter::Put(std::uint32_t value, int bits) {
  // Fills bytes from the lowest bit: Put(1, 1) then Put(5, 8) gives 0x0b and leaves one zero bit
  // pending. Fewer than 8 bits stay between calls; bits must be below 32 for the mask's shift.
  pending_ |= static_cast<std::uint64_t>(value & ((1u << bits) - 1)) << count_;
  count_ += bits;
  while (count_ >= 8) {
    bytes_.push_back(static_cast<std::uint8_t>(pending_));
    pending_ >>= 8;
    count_ -= 8;
  }
}

void BitWriter::PutCode(std::uint32_t code, int bits) {
  // Sends the code's top bit first, the reverse of Put: code 6 in 3 bits lands as 1, 1, 0 from the
  // lowest bit up, the same as Put(3, 3).
  for (int bit = bits - 1; bit >= 0; --bit) Put((code >> bit) & 1, 1);
}

Bytes BitWriter::Finish() {
  // Pads the last byte with zeros; an already aligned stream gains nothing.
  if (count_ > 0) Put(0, 8 - count_);
  return bytes_;
}

Bytes ArchiveOf(const std::string& name, const EntryParameters& entry, std::uint32_t crc,
                std::span<const std::uint8_t> raw) {
  Bytes out;
  auto put = [&out](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  // The run of fields that the local and central headers share in the same order. The compressed
  // size is taken from raw, not from entry.
  auto common = [&] {
    put(entry.flags, 2);
    put(entry.method, 2);
    put(0, 2);     // time
    put(0x21, 2);  // date: 1980-01-01
    put(crc, 4);
    put(static_cast<std::uint32_t>(raw.size()), 4);
    put(static_cast<std::uint32_t>(entry.uncompressed_size), 4);
    put(static_cast<std::uint32_t>(name.size()), 2);
    put(0, 2);  // extra field
  };
  put(0x04034b50, 4);
  put(20, 2);
  common();
  out.insert(out.end(), name.begin(), name.end());
  out.insert(out.end(), raw.begin(), raw.end());
  // Taken before the central record is written, so it is that record's offset: a 5-byte name and
  // 100 raw bytes give 30 + 5 + 100 = 135.
  const auto directory = static_cast<std::uint32_t>(out.size());
  put(0x02014b50, 4);
  put(20, 2);
  put(20, 2);
  common();
  put(0, 2);  // comment
  put(0, 2);  // disk
  put(0, 2);  // internal attributes
  put(0, 4);  // external attributes
  put(0, 4);  // local header offset
  out.insert(out.end(), name.begin(), name.end());
  const auto directory_size = static_cast<std::uint32_t>(out.size()) - directory;
  put(0x06054b50, 4);
  put(0, 4);
  put(1, 2);
  put(1, 2);
  put(directory_size, 4);
  put(directory, 4);
  put(0, 2);
  return out;
}

std::string CorpusPath(const std::string& archive) {
  return std::string(RUK_ZIPCORPUS) + "/methods/" + archive;
}

bool HaveCorpus() {
  // The empty name leaves the path of the directory itself.
  return std::filesystem::is_directory(CorpusPath(""));
}

}  // namespace ruk::methods_test
