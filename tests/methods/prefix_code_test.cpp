// The prefix code both implode and deflate64 are read through: the lengths it refuses, each
// with its fault, and the codes it reads from the stream's bits.
#include <gtest/gtest.h>

#include <vector>

#include "tests/methods/method_stream.h"
#include "tools/ziparchive/methods/prefix_code.h"

namespace ruk::methods_test {
namespace {

using tools::ziparchive::methods::BitInput;
using tools::ziparchive::methods::PrefixCode;

TEST(PrefixCode, RefusesLengthsThatAreNoCode) {
  struct Case {
    std::vector<std::uint8_t> lengths;
    bool complete;
    PrefixCode::Built built;
  };
  const Case cases[] = {
      {{1, 2, 2}, true, PrefixCode::Built::kOk},
      {{1, 2}, false, PrefixCode::Built::kOk},
      {{1, 2}, true, PrefixCode::Built::kIncomplete},
      {{1, 1, 1}, false, PrefixCode::Built::kOverSubscribed},
      {{1, 17}, false, PrefixCode::Built::kTooLong},
      {std::vector<std::uint8_t>(PrefixCode::kMaxSymbols + 1, 9), false,
       PrefixCode::Built::kTooManySymbols},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lengths.size() << " lengths, first " << int{c.lengths[0]});
    PrefixCode code;
    EXPECT_EQ(code.Build(c.lengths, c.complete), c.built);
  }
}

// Codes short and long (past the one-lookup table), a code the bits do not spell, and the
// input ending inside a code.
TEST(PrefixCode, ReadsCodesAndSaysWhyNot) {
  // Symbol 0 is '0', 1 '10', and 2 to 4 take 12 bits: '110000000000' and on; '111...' is none.
  const std::vector<std::uint8_t> lengths = {1, 2, 12, 12, 12};
  PrefixCode code;
  ASSERT_EQ(code.Build(lengths, false), PrefixCode::Built::kOk);
  BitWriter writer;
  writer.PutCode(0, 1);
  writer.PutCode(2, 2);
  writer.PutCode(0xc01, 12);
  writer.PutCode(0xfff, 12);
  const Bytes bytes = writer.Finish();
  MemoryInput input(bytes);
  BitInput in(input);
  EXPECT_EQ(code.Decode(in, false), 0);
  EXPECT_EQ(code.Decode(in, false), 1);
  EXPECT_EQ(code.Decode(in, false), 3);
  EXPECT_EQ(code.Decode(in, false), PrefixCode::kNoCode);
  // Bits past the end read as zeros: '1' and then nothing is the start of '10'; '11' and six
  // zeros the start of the 12 bits of symbol 2.
  for (const auto& [byte, zeros] : {std::pair<std::uint8_t, int>{0x80, 7}, {0x03, 0}}) {
    SCOPED_TRACE(testing::Message() << "byte " << int{byte});
    const Bytes cut = {byte};
    MemoryInput cut_input(cut);
    BitInput cut_in(cut_input);
    for (int i = 0; i < zeros; ++i) EXPECT_EQ(code.Decode(cut_in, false), 0);
    EXPECT_EQ(code.Decode(cut_in, false), PrefixCode::kEndsInside);
  }
}

}  // namespace
}  // namespace ruk::methods_test
