// Runs every fuzz target over its seed corpus and over pseudo-random inputs from a fixed
// seed, so that the targets and the invariants they check run in every build. Inputs are
// drawn mostly from the bytes each parser gives meaning to, so that they reach past its
// first checks. A broken invariant aborts the binary with its description.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_view.h"

extern "C" int RukFuzzKeyDecoder(const std::uint8_t* data, std::size_t size);
extern "C" int RukFuzzChildScreen(const std::uint8_t* data, std::size_t size);
extern "C" int RukFuzzCommandLine(const std::uint8_t* data, std::size_t size);
extern "C" int RukFuzzDosPath(const std::uint8_t* data, std::size_t size);
extern "C" int RukFuzzSettingsReader(const std::uint8_t* data, std::size_t size);
extern "C" int RukFuzzConsoleKeys(const std::uint8_t* data, std::size_t size);
extern "C" int RukFuzzEntryName(const std::uint8_t* data, std::size_t size);
extern "C" int RukFuzzCommentInput(const std::uint8_t* data, std::size_t size);
extern "C" int RukFuzzScanCommandLine(const std::uint8_t* data, std::size_t size);
extern "C" int RukFuzzToolArguments(const std::uint8_t* data, std::size_t size);
extern "C" int RukFuzzExtract(const std::uint8_t* data, std::size_t size);
extern "C" int RukFuzzShrink(const std::uint8_t* data, std::size_t size);
extern "C" int RukFuzzReduce(const std::uint8_t* data, std::size_t size);
extern "C" int RukFuzzImplode(const std::uint8_t* data, std::size_t size);
extern "C" int RukFuzzDeflate64(const std::uint8_t* data, std::size_t size);
extern "C" int RukFuzzPpmd(const std::uint8_t* data, std::size_t size);
extern "C" int RukFuzzBzip2(const std::uint8_t* data, std::size_t size);
extern "C" int RukFuzzMethodDispatch(const std::uint8_t* data, std::size_t size);
extern "C" int RukFuzzRoundTrip(const std::uint8_t* data, std::size_t size);

namespace ruk::fuzz {
namespace {

using Target = int (*)(const std::uint8_t*, std::size_t);

struct Case {
  const char* corpus;  // folder under tests/fuzz/corpus
  Target target;
  std::string_view alphabet;  // bytes that mean something to the parser
  std::size_t longest;
  int inputs;
};

using namespace std::string_view_literals;
const Case kCases[] = {
    {"key_decoder", RukFuzzKeyDecoder,
     "\x1b\x1b\x1b[[[O;;0123456789~ABCDHFPQRSZaRu\r\n\x7f\x08\x00\x03\xc3\xa9\xe2\x94\x80\xf0\x9f"
     "\x98\x80\xc0\xff\x80"sv,
     64, 5000},
    {"child_screen", RukFuzzChildScreen,
     "\x1b\x1b\x1b[[[[]??;;;0123456789ABCDEFGHJKLMPSTX@`dfhlmnrsu78()=>#cp!\"$\r\n\b\t\x07\x0e"
     "\x0f\x18\x9b\xc3\xa9\xe2\x94\x80\xe4\xb8\x80 xyz$$qq\\\\*|"sv,
     256, 3000},
    {"command_line", RukFuzzCommandLine, "  \t\t<<>>>>abc\"';|&$`*?.\\/:"sv, 96, 5000},
    {"dos_path", RukFuzzDosPath, "\\\\\\///....::Cc ZIPSinnerDATAdatazip~*?NULCON1Aa"sv, 48, 3000},
    {"settings_reader", RukFuzzSettingsReader, "\"\"\"\",,,  \r\r\n\n\x1a\tYesNo"sv, 80, 5000},
    // One byte a key: the menu's digits, answers and Enter most often.
    {"entry_name", RukFuzzEntryName, "////\\\\....::CcaZ \x01\x7f\xff"sv, 80, 5000},
    {"comment_input", RukFuzzCommentInput, "\x1a\x1a\r\nab\x00\xff"sv, 64, 1000},
    {"scan_command_line", RukFuzzScanCommandLine,
     "\x00\x00\x00////--AaNOMEMnomemREPORTPAUSEDIRFILE.COM\x1b\x07"sv, 64, 5000},
    {"tool_arguments", RukFuzzToolArguments,
     "\x00\x00\x00\x00---!!azZdqoxhelpmax-total=019\x1b\x07"sv, 64, 5000},
    {"extract", RukFuzzExtract, "PK\x03\x04\x01\x02\x05\x06\x00\x00\x08\x14../a/"sv, 200, 500},
    {"console_keys", RukFuzzConsoleKeys, "\x00\x01\x02\x03\x04\x05\x06\x0a\x0b\x0d"sv, 120, 300},
    // The decoders: after the header every byte value means something; these lean on the
    // control codes, escapes and block headers.
    {"shrink", RukFuzzShrink, "\x00\x01\x02\xff\x80\x7f"sv, 300, 2000},
    {"reduce", RukFuzzReduce, "\x00\x90\x0f\xff\x01"sv, 600, 2000},
    {"implode", RukFuzzImplode, "\x00\x0f\xf5\xf7\xff\x55"sv, 600, 2000},
    {"deflate64", RukFuzzDeflate64, "\x00\x01\x03\x05\xff\xfd\x80"sv, 300, 2000},
    // Model headers of small orders and memories; then codes near the range's edges.
    {"ppmd", RukFuzzPpmd, "\x05\x00\x15\x10\x01\x00\xff\x80\x7f"sv, 600, 2000},
    // The stream header and both markers' bytes.
    {"bzip2", RukFuzzBzip2, "BZh91AY&SY\x17\x72\x45\x38\x50\x90\x00\xff"sv, 300, 500},
    {"method_dispatch", RukFuzzMethodDispatch, "\x00\x07\x08\x09\x0a\x01\x02\xff\x80\x5d"sv, 300,
     2000},
    // Repeats and the escape byte, so that copies, escapes and clears occur.
    {"round_trip", RukFuzzRoundTrip, "aaaab\x90\x90\x00\xff"sv, 3000, 300},
};

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The drive root and the current directory as the dos_path target found them.
class KeepDriveAndDirectory {
 public:
  KeepDriveAndDirectory()
      : root_(host::dosview::DriveRoot()), cwd_(std::filesystem::current_path()) {}
  ~KeepDriveAndDirectory() {
    host::dosview::SetDriveRoot(root_);
    std::filesystem::current_path(cwd_);
  }

 private:
  std::string root_;
  std::filesystem::path cwd_;
};

class FuzzReplay : public ::testing::TestWithParam<Case> {};

TEST_P(FuzzReplay, SeedCorpus) {
  const Case& c = GetParam();
  const KeepDriveAndDirectory keep;
  const std::filesystem::path folder = std::filesystem::path(RUK_FUZZ_CORPUS) / c.corpus;
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().string());
    const auto bytes = ReadFile(entry.path());
    EXPECT_EQ(c.target(bytes.data(), bytes.size()), 0);
    ++seeds;
  }
  EXPECT_GT(seeds, 0) << "no seed inputs in " << folder;
}

TEST_P(FuzzReplay, PseudoRandomInputs) {
  const Case& c = GetParam();
  const KeepDriveAndDirectory keep;
  std::mt19937 random(20261222);
  std::uniform_int_distribution<std::size_t> length(0, c.longest);
  std::uniform_int_distribution<std::size_t> pick(0, c.alphabet.size() - 1);
  std::uniform_int_distribution<int> any(0, 255), coin(0, 3);
  std::vector<std::uint8_t> input;
  for (int i = 0; i < c.inputs; ++i) {
    input.resize(length(random));
    // The first bytes steer the targets (splits, cursor, current directory): any value.
    for (std::size_t at = 0; at < input.size(); ++at) {
      input[at] = static_cast<std::uint8_t>(
          at < 6 || coin(random) == 0 ? any(random)
                                      : static_cast<unsigned char>(c.alphabet[pick(random)]));
    }
    EXPECT_EQ(c.target(input.data(), input.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           std::string name = param.param.corpus;
                           std::erase(name, '_');
                           return name;
                         });

}  // namespace
}  // namespace ruk::fuzz
