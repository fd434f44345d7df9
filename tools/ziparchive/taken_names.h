#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ruk::tools::ziparchive {

// The names an extraction has made files under, and the free name beside one of them taken
// again: the same name with _N before its extension (NAME_1.EXT, NAME_2.EXT, ...), so that an
// entry whose name repeats is extracted too and nothing made is overwritten. Names are kept
// as hashes of their paths in ASCII lower case: where the filesystem folds case, a name taken
// in other case is found as well (where it does not, such a name is never found taken).
class TakenNames {
 public:
  // `directory` is the path of the file's directory below the target, "" for the target.
  void Made(std::string_view directory, std::string_view leaf);
  bool MadeHere(std::string_view directory, std::string_view leaf) const;
  // The next name to try beside `leaf`, each call a new one for the same leaf.
  std::string NextFree(std::string_view directory, std::string_view leaf);

 private:
  static std::uint64_t Key(std::string_view directory, std::string_view leaf);
  void Grow();

  std::vector<std::uint64_t> made_;  // open addressing, 0 for a free slot
  std::size_t count_ = 0;
  std::unordered_map<std::uint64_t, unsigned> next_;  // only names taken again
};

// `leaf` with `number` before its extension; a leading dot starts no extension.
std::string NumberedName(std::string_view leaf, unsigned number);

}  // namespace ruk::tools::ziparchive
