#pragma once

#include <cstdint>

namespace ruk::tools::ziparchive {

// How many bytes lie before the archive in `fd` that its offsets leave out, as when a stub
// was put before it by concatenation (a self-extracting archive whose offsets were never
// adjusted): the distance between where the end record (or the Zip64 end record) says the
// central directory is and where it lies, right before that record. 0 unless the declared
// place holds no directory and the shifted one does; reading the archive from there leaves
// every other check to its readers.
std::uint64_t UnadjustedPrefix(int fd);

// The same for changing the archive (an archive without entries behind a stub included, its
// end record alone in the file), 0 also where another end record of the file (one whose
// comment holds the end record found) has a directory where it says: the file then reads as
// two archives, and a change to the one behind the stub would damage the other. A file read
// without a stub is changed as such a reader reads it.
std::uint64_t UnambiguousPrefix(int fd);

}  // namespace ruk::tools::ziparchive
