/*
 * Remembers the paths of made files as hashes in a table with linear probing, and numbers names
 * that repeat. Made and MadeHere probe from the same slot for the same key. NextFree keeps a
 * separate counter per key and only proposes a name: it neither searches the table nor adds to it,
 * so both are left to the caller.
 */
#include "tools/ziparchive/taken_names.h"

#include <functional>

namespace ruk::tools::ziparchive {
namespace {

char Folded(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::uint64_t TakenNames::Key(std::string_view directory, std::string_view leaf) {
  std::string path;
  path.reserve(directory.size() + 1 + leaf.size());
  for (const char c : directory) path += Folded(c);
  path += '/';
  for (const char c : leaf) path += Folded(c);
  const std::uint64_t key = std::hash<std::string>{}(path);
  // 0 marks a free slot, so a hash of 0 is stored as 1.
  return key == 0 ? 1 : key;
}

void TakenNames::Grow() {
  // Doubling from 1024 keeps the size a power of two, which `size - 1` needs to work as a mask.
  std::vector<std::uint64_t> old(made_.empty() ? 1024 : made_.size() * 2, 0);
  old.swap(made_);
  count_ = 0;
  for (const std::uint64_t key : old) {
    if (key == 0) continue;
    std::size_t slot = key & (made_.size() - 1);
    while (made_[slot] != 0) slot = (slot + 1) & (made_.size() - 1);
    made_[slot] = key;
    ++count_;
  }
}

void TakenNames::Made(std::string_view directory, std::string_view leaf) {
  // At most three quarters full, so that a search ends soon.
  if ((count_ + 1) * 4 > made_.size() * 3) Grow();
  const std::uint64_t key = Key(directory, leaf);
  std::size_t slot = key & (made_.size() - 1);
  while (made_[slot] != 0) {
    if (made_[slot] == key) return;
    slot = (slot + 1) & (made_.size() - 1);
  }
  made_[slot] = key;
  ++count_;
}

bool TakenNames::MadeHere(std::string_view directory, std::string_view leaf) const {
  // With no slots the mask below would point outside the table.
  if (made_.empty()) return false;
  const std::uint64_t key = Key(directory, leaf);
  for (std::size_t slot = key & (made_.size() - 1); made_[slot] != 0;
       slot = (slot + 1) & (made_.size() - 1))
    if (made_[slot] == key) return true;
  return false;
}

std::string TakenNames::NextFree(std::string_view directory, std::string_view leaf) {
  // Numbers go on where the last free name of this leaf was found, so that many entries of
  // one name do not try every number again each.
  unsigned& next = next_[Key(directory, leaf)];
  return NumberedName(leaf, ++next);
}

std::string NumberedName(std::string_view leaf, unsigned number) {
  const std::size_t dot = leaf.rfind('.');
  // "a.tar.gz" with 2 becomes "a.tar_2.gz", and ".profile" becomes ".profile_2".
  const std::size_t stem = dot == std::string_view::npos || dot == 0 ? leaf.size() : dot;
  return std::string(leaf.substr(0, stem)) + "_" + std::to_string(number) +
         std::string(leaf.substr(stem));
}

}  // namespace ruk::tools::ziparchive
