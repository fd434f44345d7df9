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

}  // namespace ruk::tools::ziparchive
