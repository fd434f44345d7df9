#pragma once

#include <cstdint>

// Archives made so that a little data stands for very much output.
namespace ruk::tools::ziparchive {

// What an archive's layout shows, read from its records as stored.
enum class Layout {
  kSound,        // every entry's local header and data lie apart from every other's
  kOverlapping,  // some entry's header or data lie inside another's (or the directory's)
  kUnreadable,   // no directory of the entries expected could be walked here
};

// Checks the archive in `fd`, whose directory holds `entries` records: each entry's span (its
// local header with name and extra field, then its compressed data) against every other's
// and the central directory's. No archiver writes entries that share bytes; an archive whose
// entries do is a bomb whose every entry expands the same data again. `base`: where the
// archive starts in the file, every offset read from there.
Layout CheckLayout(int fd, std::uint64_t entries, std::uint64_t base = 0);

// The most an entry may expand: above what deflate can reach (about 1032 to 1), so that no
// deflated entry however uniform is refused, and far below what other methods can be made to
// reach on runs of one byte.
inline constexpr std::uint64_t kMaxExpansion = 1100;
// Entries up to this size are never refused for their ratio: they cost little whatever it is.
inline constexpr std::uint64_t kExpansionFreeBytes = std::uint64_t{16} << 20;

// Whether an entry of `size` bytes stored in `compressed_size` bytes expands too far.
inline bool ExpandsTooFar(std::uint64_t size, std::uint64_t compressed_size) {
  return size > kExpansionFreeBytes && size / kMaxExpansion >= compressed_size;
}

}  // namespace ruk::tools::ziparchive
