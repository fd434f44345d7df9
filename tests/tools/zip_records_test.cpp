// The records module: fields by name, every end record a comment may hide, Zip64 fields, a
// directory walk that stops at a record cut short.
#include "tools/ziparchive/zip_records.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "tests/tools/tool_run.h"

namespace ruk::tools_test {
namespace {

using namespace tools::ziparchive;

std::string Le(std::uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xff);
  return out;
}

// A central record of `name` with the given 32-bit fields and extra field.
std::string Record(const std::string& name, std::uint32_t compressed, std::uint32_t size,
                   std::uint32_t offset, const std::string& extra) {
  return std::string(CentralRecord::kSignature) + Le(20, 2) + Le(20, 2) + Le(0, 2) + Le(8, 2) +
         Le(0, 4) + Le(0x12345678, 4) + Le(compressed, 4) + Le(size, 4) + Le(name.size(), 2) +
         Le(extra.size(), 2) + Le(0, 2) + Le(0, 2) + Le(0, 2) + Le(0, 4) + Le(offset, 4) + name +
         extra;
}

TEST(ZipRecords, CentralRecordFieldsAndZip64Widening) {
  const std::string zip64 = Le(kZip64ExtraId, 2) + Le(16, 2) + Le(std::uint64_t{5} << 32, 8) +
                            Le(std::uint64_t{7} << 33, 8);
  const struct {
    const char* label;
    std::string record;
    bool widened;
    std::uint64_t compressed, size, offset;
  } cases[] = {
      {"plain", Record("a.txt", 10, 20, 30, ""), true, 10, 20, 30},
      // Only the fields marked are in the extra field, size first.
      {"size and offset wide",
       Record("b", 10, kZip64Marker, kZip64Marker, std::string("\x99\x99\0\0", 4) + zip64), true,
       10, std::uint64_t{5} << 32, std::uint64_t{7} << 33},
      {"marked, no extra", Record("c", kZip64Marker, 20, 30, ""), false, 0, 0, 0},
      {"extra too short",
       Record("d", 10, 20, kZip64Marker, Le(kZip64ExtraId, 2) + Le(4, 2) + "abcd"), false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const CentralRecord record{c.record};
    EXPECT_EQ(record.method(), 8) << c.label;
    EXPECT_EQ(record.crc_and_sizes().substr(0, 4), Le(0x12345678, 4)) << c.label;
    const auto wide = record.Widened();
    ASSERT_EQ(wide.has_value(), c.widened) << c.label;
    if (!wide) continue;
    EXPECT_EQ(wide->compressed_size, c.compressed) << c.label;
    EXPECT_EQ(wide->size, c.size) << c.label;
    EXPECT_EQ(wide->local_offset, c.offset) << c.label;
  }
}

TEST(ZipRecords, WalkStopsAtARecordCutShortOrUnsigned) {
  const std::string two = Record("one", 1, 1, 0, "x") + Record("two", 1, 1, 40, "");
  const struct {
    const char* label;
    std::string directory;
    bool whole;
    std::vector<std::string> names;
  } cases[] = {
      {"whole", two, true, {"one", "two"}},
      {"cut short", two.substr(0, two.size() - 1), false, {"one"}},
      {"not signed", "PK\x01\x03" + two.substr(4), false, {}},
      {"empty", "", true, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    const bool whole =
        ForEachCentralRecord(c.directory, [&](const CentralRecord& record, std::size_t) {
          names.emplace_back(record.name());
          return true;
        });
    EXPECT_EQ(whole, c.whole) << c.label;
    EXPECT_EQ(names, c.names) << c.label;
  }
}

// A comment may hold what looks like an end record: every candidate is found, the last first.
TEST(ZipRecords, EveryEndRecordReachingTheEndIsFound) {
  TempDir dir;
  const std::string inner = EndRecordBytes(0, 0, 0, "");
  const std::string outer = EndRecordBytes(0, 0, 0, inner);
  WriteFile(dir / "A.ZIP", outer);
  const base::UniqueFd fd(open((dir / "A.ZIP").c_str(), O_RDONLY | O_CLOEXEC));
  const PositionalReader reader(fd.Get());
  const std::vector<FoundEnd> found = FindEndRecords(reader, outer.size());
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].at, outer.size() - inner.size());
  EXPECT_EQ(found[0].comment(), "");
  EXPECT_EQ(found[1].at, 0u);
  EXPECT_EQ(found[1].comment(), inner);
  EXPECT_EQ(FindEndRecord(reader, outer.size())->at, found[0].at);
  // One byte fewer: neither comment reaches the end any more.
  EXPECT_TRUE(FindEndRecords(reader, outer.size() - 1).empty());
}

#ifndef NDEBUG
// A record view is good until its reader's next window; a use after that fails loudly.
TEST(ZipRecordsDeathTest, ViewUsedAfterItsWindowMovedOnFails) {
  TempDir dir;
  WriteFile(dir / "f", std::string(1 << 20, 'x'));
  const base::UniqueFd fd(open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC));
  PositionalReader reader(fd.Get());
  const LocalHeader first{reader.Window(0, LocalHeader::kSize), reader.stamp()};
  EXPECT_EQ(first.name_size(), Le16("xx"));
  ASSERT_NE(reader.Window(900000, 16), nullptr);
  EXPECT_DEATH((void)first.name_size(), "record view used after its reader's window moved on");
  const CentralRecord second{std::string_view(reader.Window(0, 64), 64), reader.stamp()};
  EXPECT_EQ(second.flags(), Le16("xx"));
  ASSERT_NE(reader.Window(8, 16), nullptr);  // within the same filling, still a later call
  EXPECT_DEATH((void)second.flags(), "record view used after its reader's window moved on");
}
#endif

}  // namespace
}  // namespace ruk::tools_test
