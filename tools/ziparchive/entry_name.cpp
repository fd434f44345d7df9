/*
 * Splits an entry's name into path components after normalising it, and gives up at the first
 * fault with a refusal and no components. Backslashes become slashes first, so the later checks
 * look for one separator only.
 */
#include "tools/ziparchive/entry_name.h"

#include <string>

namespace ruk::tools::ziparchive {
namespace {

EntryPath Refused(std::string reason) {
  EntryPath path;
  path.refusal = std::move(reason);
  return path;
}

}  // namespace

EntryPath CheckEntryName(std::string_view name) {
  if (name.empty()) return Refused("empty name");
  std::string text(name);
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return Refused("control character in the name");
    if (c == '\\') c = '/';
  }
  if (text.front() == '/') return Refused("absolute name");
  if (text.size() >= 2 && text[1] == ':') return Refused("name with a drive letter");
  EntryPath path;
  if (text.back() == '/') {
    path.is_directory = true;
    text.pop_back();
    if (text.empty()) return Refused("empty name");
  }
  std::size_t start = 0;
  // The `<=` lets an empty last component be seen: "a//" has lost one slash above, and the pass at
  // start 2 refuses the other.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('/', start), text.size());
    const std::string_view part(text.data() + start, end - start);
    if (part.empty()) return Refused("empty component in the name");
    if (part == "..") return Refused("\"..\" in the name");
    if (part != ".") path.components.emplace_back(part);
    if (path.components.size() > kMaxDepth) {
      return Refused("path deeper than " + std::to_string(kMaxDepth) + " components");
    }
    start = end + 1;
  }
  if (path.components.empty()) {
    // Both "./" and "." end here, refused, but only the first sets names_target.
    EntryPath refused = Refused("name without a file");
    refused.names_target = path.is_directory;
    return refused;
  }
  return path;
}

}  // namespace ruk::tools::ziparchive
