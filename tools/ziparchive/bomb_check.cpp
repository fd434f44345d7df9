/*
 * Turns a directory into byte spans, one for itself and one per entry, then looks for two that
 * share bytes. CheckLayout takes the end records in the order FindEndRecords yields them, and
 * SpansOf answers with an empty list for one it cannot follow, which moves the search on. The
 * first directory that gives spans settles the verdict; later ones are not tried.
 */
#include "tools/ziparchive/bomb_check.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tools/ziparchive/zip_records.h"

namespace ruk::tools::ziparchive {
namespace {

// A central directory larger than this is not read whole here.
constexpr std::uint64_t kMaxDirectoryBytes = std::uint64_t{512} << 20;

struct Span {
  std::uint64_t begin;
  std::uint64_t end;
};

// The spans of the entries of the directory that `end` closes, and the directory's own;
// empty when it cannot be walked or does not hold `entries` records.
std::vector<Span> SpansOf(PositionalReader& reader, std::uint64_t file_size, const FoundEnd& end,
                          std::uint64_t entries) {
  const std::optional<DirectoryPlace> place = LocateDirectory(reader, end);
  if (!place || place->entries != entries || place->size > kMaxDirectoryBytes ||
      place->offset > file_size || place->size > file_size - place->offset)
    return {};
  std::string directory(place->size, '\0');
  if (!reader.ReadExact(directory.data(), directory.size(), place->offset)) return {};
  std::vector<Span> spans;
  spans.push_back({place->offset, place->offset + place->size});
  bool readable = true;
  const bool whole = ForEachCentralRecord(directory, [&](const CentralRecord& record, std::size_t) {
    const std::optional<CentralRecord::Wide> wide = record.Widened();
    const char* at = wide ? reader.Window(wide->local_offset, LocalHeader::kSize) : nullptr;
    const LocalHeader local{at, reader.stamp()};
    if (at == nullptr || !local.signed_right()) {
      readable = false;
      return false;
    }
    const std::uint64_t data_at = wide->local_offset + local.size();
    // Comparing the compressed size first keeps the subtraction from wrapping. In a file of 1000
    // bytes, 300 compressed bytes may start at 700 at the latest; 701 is refused.
    if (wide->compressed_size > file_size || data_at > file_size - wide->compressed_size) {
      readable = false;
      return false;
    }
    spans.push_back({wide->local_offset, data_at + wide->compressed_size});
    return true;
  });
  // The extra one is the directory's own span, so even an archive of no entries gives a list that
  // is not empty.
  if (!whole || !readable || spans.size() != entries + 1) return {};
  return spans;
}

}  // namespace

Layout CheckLayout(int fd, std::uint64_t entries, std::uint64_t base) {
  PositionalReader reader(fd, base);
  const std::optional<std::uint64_t> size = reader.FileSize();
  if (!size) return Layout::kUnreadable;
  for (const FoundEnd& end : FindEndRecords(reader, *size)) {
    std::vector<Span> spans = SpansOf(reader, *size, end, entries);
    if (spans.empty()) continue;
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.begin < b.begin; });
    // Sorted by start, any overlap shows between some pair of neighbours; a span beginning exactly
    // where the last ended passes.
    for (std::size_t i = 1; i < spans.size(); ++i)
      if (spans[i].begin < spans[i - 1].end) return Layout::kOverlapping;
    return Layout::kSound;
  }
  return Layout::kUnreadable;
}

}  // namespace ruk::tools::ziparchive
