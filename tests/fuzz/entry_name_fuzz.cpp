// Fuzz target for the unarchiver's check of an entry's name. A name it accepts stands for a
// path strictly below the target directory: its components, joined under the target and
// resolved lexically, never climb out of it nor land on it, hold no separator, no NUL or
// control byte, and are at most the depth allowed. The check answers alike every time.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_check.h"
#include "tools/ziparchive/entry_name.h"

using ruk::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const ruk::tools::ziparchive::EntryPath path = ruk::tools::ziparchive::CheckEntryName(name);
  const ruk::tools::ziparchive::EntryPath again = ruk::tools::ziparchive::CheckEntryName(name);
  Check(again.refusal == path.refusal && again.components == path.components &&
            again.is_directory == path.is_directory,
        "the check answers alike every time");
  if (!path.refusal.empty()) return 0;
  Check(!path.components.empty(), "an accepted name has a component");
  Check(path.components.size() <= ruk::tools::ziparchive::kMaxDepth,
        "an accepted name is not too deep");
  const std::filesystem::path target = "/target/dir";
  std::filesystem::path joined = target;
  for (const std::string& component : path.components) {
    Check(!component.empty() && component != "." && component != "..",
          "no empty, . or .. component");
    for (const char c : component) {
      const auto byte = static_cast<unsigned char>(c);
      Check(c != '/' && c != '\\', "no separator inside a component");
      Check(byte >= 0x20 && byte != 0x7f, "no control byte in a component");
    }
    joined /= component;
  }
  const std::string resolved = joined.lexically_normal().string();
  const std::string below = target.string() + "/";
  Check(resolved.size() > below.size() && resolved.compare(0, below.size(), below) == 0,
        "an accepted name resolves strictly below the target");
  const std::filesystem::path relative = std::filesystem::path(resolved).lexically_relative(target);
  Check(!relative.empty() && *relative.begin() != "..", "an accepted name never climbs");
  return 0;
}
