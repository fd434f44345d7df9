// Writes one entry of a ZIP archive to standard output through the hand-written decoder of
// its method, as `unzip -p ARCHIVE ENTRY` does, so that method_decoders.py can time the two
// side by side; with --peak, then the peak resident memory (VmHWM, KiB) on standard error.
// Exit status 1 when the entry is missing, damaged or not of those methods.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/ziparchive/methods/decoder.h"
#include "tools/ziparchive/methods/dispatch.h"

namespace {

namespace methods = ruk::tools::ziparchive::methods;

std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = (value << 8) | b.at(at + static_cast<std::size_t>(i));
  }
  return value;
}

// The entry's stored bytes read from the archive file a block at a time.
class FileInput : public methods::RawInput {
 public:
  FileInput(std::FILE* in, std::uint64_t size) : in_(in), left_(size) {}
  std::ptrdiff_t Read(std::span<std::uint8_t> out) override {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), left_));
    if (std::fread(out.data(), 1, take, in_) != take) return -1;
    left_ -= take;
    return static_cast<std::ptrdiff_t>(take);
  }

 private:
  std::FILE* in_;
  std::uint64_t left_;
};

bool ReadAt(std::FILE* in, long offset, int whence, std::vector<std::uint8_t>& out) {
  return std::fseek(in, offset, whence) == 0 &&
         std::fread(out.data(), 1, out.size(), in) == out.size();
}

void ReportPeak() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) std::fprintf(stderr, "peak %s", line + 6);
  }
  std::fclose(status);
}

int Fail(const char* why) {
  std::fprintf(stderr, "method_decode: %s\n", why);
  return 1;
}

// An entry's parameters and the offset of its local header, from the central directory.
struct Located {
  methods::EntryParameters entry;
  std::uint32_t local = 0;
};

std::optional<Located> FindEntry(const std::vector<std::uint8_t>& directory,
                                 const std::string& wanted) {
  for (std::size_t at = 0; at + 46 <= directory.size();) {
    const std::size_t name_size = Le(directory, at + 28, 2);
    const std::string name(directory.begin() + static_cast<std::ptrdiff_t>(at + 46),
                           directory.begin() + static_cast<std::ptrdiff_t>(at + 46 + name_size));
    Located found;
    found.entry.flags = static_cast<std::uint16_t>(Le(directory, at + 8, 2));
    found.entry.method = static_cast<std::uint16_t>(Le(directory, at + 10, 2));
    found.entry.compressed_size = Le(directory, at + 20, 4);
    found.entry.uncompressed_size = Le(directory, at + 24, 4);
    found.local = Le(directory, at + 42, 4);
    at += 46 + name_size + Le(directory, at + 30, 2) + Le(directory, at + 32, 2);
    if (name == wanted) return found;
  }
  return std::nullopt;
}

// The hand-written decoder of the entry's method; none for the other methods.
std::unique_ptr<methods::Decoder> MakeHandDecoder(methods::RawInput& input,
                                                  const methods::EntryParameters& entry) {
  if (entry.method == 1) return methods::MakeShrinkDecoder(input, entry);
  if (entry.method >= 2 && entry.method <= 5) return methods::MakeReduceDecoder(input, entry);
  if (entry.method == 6) return methods::MakeImplodeDecoder(input, entry);
  if (entry.method == 9) return methods::MakeDeflate64Decoder(input, entry);
  if (entry.method == 98) return methods::MakePpmdDecoder(input, entry, methods::kMemoryCap);
  return nullptr;
}

// Decodes the whole entry to standard output.
int WriteDecoded(methods::Decoder& decoder, bool peak) {
  std::vector<std::uint8_t> out(65536);
  methods::DecodeStatus status = methods::DecodeStatus::kMore;
  while (status == methods::DecodeStatus::kMore) {
    std::size_t produced = 0;
    status = decoder.Decode(out, &produced);
    if (std::fwrite(out.data(), 1, produced, stdout) != produced) return Fail("cannot write");
  }
  if (status != methods::DecodeStatus::kEnd) return Fail("damaged data");
  std::fflush(stdout);
  if (peak) ReportPeak();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool peak = argc == 4 && std::strcmp(argv[3], "--peak") == 0;
  if (argc != 3 && !peak) return Fail("usage: method_decode ARCHIVE ENTRY [--peak]");
  std::FILE* in = std::fopen(argv[1], "rb");
  if (in == nullptr) return Fail("cannot open the archive");
  // The central directory, read whole from the end record (archives without a comment).
  std::vector<std::uint8_t> end(22);
  if (!ReadAt(in, -22, SEEK_END, end) || Le(end, 0, 4) != 0x06054b50) return Fail("no end record");
  std::vector<std::uint8_t> directory(Le(end, 12, 4));
  if (!ReadAt(in, Le(end, 16, 4), SEEK_SET, directory)) return Fail("no central directory");
  const std::optional<Located> found = FindEntry(directory, argv[2]);
  if (!found) return Fail("no such entry");
  std::vector<std::uint8_t> header(30);
  if (!ReadAt(in, found->local, SEEK_SET, header)) return Fail("no local header");
  std::fseek(in, static_cast<long>(found->local + 30 + Le(header, 26, 2) + Le(header, 28, 2)),
             SEEK_SET);
  FileInput input(in, found->entry.compressed_size);
  const std::unique_ptr<methods::Decoder> decoder = MakeHandDecoder(input, found->entry);
  if (!decoder) return Fail("not a method decoded here");
  return WriteDecoded(*decoder, peak);
}
