// The archiver's own check of an archive before changing it in place: sound archives (trailing
// bytes and sizes carried before a data descriptor among them) pass with their directory and
// comment, damage is refused, and what it cannot judge is left undecided.
#include "tools/ziparchive/original_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "tests/tools/tool_run.h"

namespace ruk::tools_test {
namespace {

using tools::ziparchive::CheckedOriginal;
using tools::ziparchive::CheckOriginal;
using tools::ziparchive::PositionalReader;
using tools::ziparchive::PutLe32;
using Verdict = CheckedOriginal::Verdict;

// Writes variants of two small archives to T.ZIP, has CheckOriginal judge each, and compares the
// verdict; for a sound one it also compares the directory, the comment and the reported end of the
// entries. Check opens the file, which has to exist because the size is dereferenced at once, and
// closes it only after the judgement, since the reader works through that descriptor. The callback
// stores the end of the entries for callers that pass a pointer.
CheckedOriginal Check(const std::string& path, std::uint64_t* entries_end = nullptr) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  PositionalReader reader(fd);
  CheckedOriginal checked =
      CheckOriginal(reader, *reader.FileSize(), [entries_end](std::uint64_t end) {
        if (entries_end != nullptr) *entries_end = end;
      });
  close(fd);
  return checked;
}

struct Case {
  const char* label;
  const char* archive;  // P.ZIP: two entries and a comment; S.ZIP: streamed, with descriptors
  std::function<void(std::string& bytes)> change;
  Verdict verdict;
};

// Uses EXPECT_ because the ASSERT_ macros can't be used in a function that returns a value.
std::size_t Find(const std::string& bytes, std::string_view what, std::size_t from = 0) {
  const std::size_t at = bytes.find(what, from);
  EXPECT_NE(at, std::string::npos) << what;
  return at;
}

TEST(OriginalCheck, JudgesEachArchiveAsAReaderWouldOrBetter) {
  TempDir dir;
  WriteFile(dir / "a.txt", "alpha\n");
  WriteFile(dir / "b.txt", std::string(3000, 'b'));
  ASSERT_EQ(Shell("zip -q P.ZIP a.txt b.txt && echo note | zip -q -z P.ZIP && "
                  "zip -q - a.txt b.txt | cat > S.ZIP",
                  dir.path())
                .status,
            0);
  const std::string end_signature("PK\x05\x06", 4);
  const auto nothing = [](std::string&) {};
  const Case cases[] = {
      {"as made", "P.ZIP", nothing, Verdict::kSound},
      {"junk after the end record", "P.ZIP", [](std::string& b) { b += "some junk\n"; },
       Verdict::kSound},
      {"one stray byte", "P.ZIP", [](std::string& b) { b += "."; }, Verdict::kSound},
      {"streamed, sizes partly in the local header", "S.ZIP", nothing, Verdict::kSound},
      {"streamed, central CRC not the descriptor's", "S.ZIP",
       [](std::string& b) { b[Find(b, "PK\x01\x02") + 16] ^= 1; }, Verdict::kDamaged},
      {"local header's method changed", "P.ZIP", [](std::string& b) { b[8] ^= 8; },
       Verdict::kDamaged},
      {"local header's name changed", "P.ZIP", [](std::string& b) { b[30] ^= 1; },
       Verdict::kDamaged},
      {"local header's CRC changed", "P.ZIP", [](std::string& b) { b[14] ^= 1; },
       Verdict::kDamaged},
      {"local header gone", "P.ZIP", [](std::string& b) { b[0] = 'X'; }, Verdict::kDamaged},
      {"directory offset off by one", "P.ZIP",
       [&](std::string& b) { b[Find(b, end_signature) + 16] ^= 1; }, Verdict::kDamaged},
      {"one entry more counted", "P.ZIP",
       [&](std::string& b) {
         const std::size_t end = Find(b, end_signature);
         b[end + 8] += 1;
         b[end + 10] += 1;
       },
       Verdict::kDamaged},
      {"entry running into the directory", "P.ZIP",
       [](std::string& b) {
         const std::size_t central = Find(b, "PK\x01\x02");
         PutLe32(&b[central + 20], 0x100000);
       },
       Verdict::kDamaged},
      {"comment longer than the file", "P.ZIP",
       [&](std::string& b) { b[Find(b, end_signature) + 20] = 40; }, Verdict::kDamaged},
      {"not an archive", "P.ZIP", [](std::string& b) { b = std::string(200, 'x'); },
       Verdict::kDamaged},
      {"a second end record after the first", "P.ZIP",
       [&](std::string& b) { b += end_signature + std::string(18, '\0'); }, Verdict::kUndecided},
      {"a Zip64 locator before the end record", "P.ZIP",
       [&](std::string& b) { b.replace(Find(b, end_signature) - 20, 4, "PK\x06\x07"); },
       Verdict::kUndecided},
      {"two entries of one name", "P.ZIP",
       [](std::string& b) {
         for (std::size_t at = b.find("b.txt"); at != std::string::npos; at = b.find("b.txt"))
           b[at] = 'a';
       },
       Verdict::kUndecided},
  };
  const std::string plain = ReadFile(dir / "P.ZIP");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string bytes = ReadFile(dir / c.archive);
    c.change(bytes);
    WriteFile(dir / "T.ZIP", bytes);
    std::uint64_t entries_end = 0;
    const CheckedOriginal checked = Check(dir / "T.ZIP", &entries_end);
    EXPECT_EQ(checked.verdict, c.verdict);
    EXPECT_EQ(checked.failure.words.empty(), c.verdict != Verdict::kDamaged);
    if (c.verdict != Verdict::kSound || checked.verdict != Verdict::kSound) continue;
    // The directory and comment as stored, with where the entries end told on the way.
    const std::size_t central = Find(bytes, "PK\x01\x02");
    const std::size_t end = bytes.rfind(end_signature);
    ASSERT_TRUE(checked.directory.found);
    EXPECT_EQ(checked.directory.count(), 2u);
    EXPECT_EQ(checked.directory.offset, central);
    EXPECT_EQ(entries_end, central);
    EXPECT_EQ(checked.directory.bytes, bytes.substr(central, end - central));
    EXPECT_EQ(checked.comment, std::string(c.archive) == "P.ZIP" ? "note" : "");
  }
}

// Zip64 fields and end records that no value needs are judged here by what they stand for:
// each value compared with the field it takes the place of, the local header's with the
// central record's (or the data descriptor's, 8 bytes each after such a header), the Zip64
// end record's with the end record's. A value that does need Zip64 (4 GiB or more) is left to
// libzip, but a stored entry given two sizes (as libarchive's archive whose Zip64 size is 4 GiB
// out) is damaged whatever the sizes.
TEST(OriginalCheck, JudgesZip64FieldsByTheValuesTheyStandFor) {
  TempDir dir;
  WriteFile(dir / "a.txt", "alpha\n");
  WriteFile(dir / "b.txt", std::string(3000, 'b'));
  ASSERT_EQ(Shell("zip -q -fz F.ZIP a.txt b.txt && zip -q -0 -fz - a.txt b.txt > P.ZIP && "
                  "bsdtar -c -f B.ZIP --format zip --options zip:zip64 a.txt b.txt",
                  dir.path())
                .status,
            0);
  // The Zip64 field of b.txt's local header (both sizes), of its central record (the size
  // alone, as Info-ZIP marks it), and the Zip64 end record.
  const auto local_field = [](const std::string& b) {
    return Find(b, std::string_view("\x01\x00\x10\x00", 4), Find(b, "b.txt")) + 4;
  };
  const auto central_field = [](const std::string& b) {
    return Find(b, std::string_view("\x01\x00\x08\x00", 4), b.rfind("b.txt")) + 4;
  };
  const auto end64 = [](const std::string& b) { return Find(b, "PK\x06\x06"); };
  const auto add = [](std::string& b, std::size_t at, std::uint64_t value) {
    value += tools::ziparchive::Le64(&b[at]);
    for (std::size_t i = 0; i < 8; ++i) b[at + i] = static_cast<char>(value >> (8 * i));
  };
  constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;
  const auto nothing = [](std::string&) {};
  const Case cases[] = {
      {"zip -fz", "F.ZIP", nothing, Verdict::kSound},
      {"zip -fz to a pipe, stored", "P.ZIP", nothing, Verdict::kSound},
      {"bsdtar's zip64: sizes before a descriptor of 8-byte sizes", "B.ZIP", nothing,
       Verdict::kSound},
      {"the local Zip64 size one out", "F.ZIP", [&](std::string& b) { add(b, local_field(b), 1); },
       Verdict::kDamaged},
      {"the local Zip64 compressed size one out", "F.ZIP",
       [&](std::string& b) { add(b, local_field(b) + 8, 1); }, Verdict::kDamaged},
      {"the central Zip64 size one out", "F.ZIP",
       [&](std::string& b) { add(b, central_field(b), 1); }, Verdict::kDamaged},
      {"a stored entry's Zip64 size 4 GiB out, alike in both", "P.ZIP",
       [&](std::string& b) {
         add(b, local_field(b), k4GiB);
         add(b, central_field(b), k4GiB);
       },
       Verdict::kDamaged},
      {"a deflated entry's Zip64 size 4 GiB more, alike in both", "F.ZIP",
       [&](std::string& b) {
         add(b, local_field(b), k4GiB);
         add(b, central_field(b), k4GiB);
       },
       Verdict::kUndecided},
      {"the local Zip64 size 4 GiB out", "F.ZIP",
       [&](std::string& b) { add(b, local_field(b), k4GiB); }, Verdict::kUndecided},
      {"the descriptor's 8-byte size one out: left to the reader, as 4-byte sizes might be",
       "B.ZIP", [&](std::string& b) { add(b, Find(b, "PK\x07\x08", Find(b, "b.txt")) + 16, 1); },
       Verdict::kUndecided},
      {"the Zip64 end record's entry count one out", "F.ZIP",
       [&](std::string& b) { add(b, end64(b) + 32, 1); }, Verdict::kUndecided},
      {"the Zip64 end record's directory offset one out", "F.ZIP",
       [&](std::string& b) { add(b, end64(b) + 48, 1); }, Verdict::kDamaged},
      {"the Zip64 end record's directory offset 4 GiB out", "F.ZIP",
       [&](std::string& b) { add(b, end64(b) + 48, k4GiB); }, Verdict::kUndecided},
      {"the locator pointing elsewhere", "F.ZIP",
       [&](std::string& b) { add(b, Find(b, "PK\x06\x07") + 8, 1); }, Verdict::kUndecided},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string bytes = ReadFile(dir / c.archive);
    c.change(bytes);
    WriteFile(dir / "T.ZIP", bytes);
    const CheckedOriginal checked = Check(dir / "T.ZIP");
    EXPECT_EQ(checked.verdict, c.verdict);
    if (checked.verdict == Verdict::kSound) {
      EXPECT_EQ(checked.directory.count(), 2u);
    }
  }
}

}  // namespace
}  // namespace ruk::tools_test
