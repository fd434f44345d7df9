#include "host/dosview/names.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "base/ascii.h"
#include "host/dos_view.h"

namespace ruk::host::dosview {
namespace {

// The first `limit` usable characters of `part`, upper-cased.
std::string UsablePrefix(std::string_view part, std::size_t limit) {
  std::string out;
  for (char c : part) {
    if (out.size() == limit) break;
    if (IsUsable(c)) out.push_back(base::AsciiUpper(c));
  }
  return out;
}

}  // namespace

bool IsUsable(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool IsPlainName(std::string_view name) {
  if (name.empty() || name.front() == '-') return false;
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  if (dot != std::string_view::npos && (extension.empty() || extension.size() > 3)) return false;
  for (char c : base) {
    if (!IsUsable(c)) return false;
  }
  for (char c : extension) {
    if (!IsUsable(c)) return false;  // also refuses a second dot
  }
  return DeviceOf(name) == Device::kNone;
}

std::uint32_t Fnv1a32(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

namespace {

constexpr std::uint32_t kAliasValues = 36u * 36u * 36u * 36u * 36u;

// An alias in its three parts: the head ("MY~"), the five digits as a number, the tail
// (".ZIP" or nothing). Only the digits differ between the aliases a tie-break chooses from.
struct AliasParts {
  std::string head;
  std::uint32_t value = 0;
  std::string tail;

  std::string Text() const {
    static constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::array<char, 5> digits{};
    std::uint32_t rest = value;
    for (std::size_t i = digits.size(); i-- > 0;) {
      digits[i] = kDigits[rest % 36u];
      rest /= 36u;
    }
    return head + std::string(digits.data(), digits.size()) + tail;
  }
};

bool IsZipExtension(std::string_view extension) {
  return base::AsciiUpper(extension) == "ZIP";
}

AliasParts PartsOf(std::string_view name) {
  // The extension follows the last dot, unless that dot starts the name (".bashrc").
  std::size_t dot = name.rfind('.');
  if (dot == 0) dot = std::string_view::npos;
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);

  AliasParts parts;
  parts.head = UsablePrefix(base, 2);
  if (!parts.head.empty() && parts.head.front() == '-') parts.head.front() = '_';
  parts.head.resize(2, '_');
  parts.head.push_back('~');
  parts.value = Fnv1a32(name) % kAliasValues;

  std::string usable_extension = UsablePrefix(extension, 3);
  // An alias reads as an archive only for a name that is one: "x.zipper" or "x.z ip" must
  // not be taken by a search for *.ZIP.
  if (usable_extension == "ZIP" && !IsZipExtension(extension)) usable_extension.pop_back();
  if (!usable_extension.empty()) parts.tail = "." + usable_extension;
  return parts;
}

}  // namespace

std::string AliasOf(std::string_view name) {
  return PartsOf(name).Text();
}

std::vector<std::string> AssignDosNames(const std::vector<std::string>& host_names) {
  std::vector<std::string> names(host_names.size());
  std::vector<AliasParts> parts(host_names.size());
  std::vector<std::size_t> aliased;
  for (std::size_t i = 0; i < host_names.size(); ++i) {
    if (IsPlainName(host_names[i])) {
      names[i] = host_names[i];
    } else {
      parts[i] = PartsOf(host_names[i]);
      names[i] = parts[i].Text();
      aliased.push_back(i);
    }
  }
  // By alias, then host name: the first of each run of one alias keeps it, the others move.
  std::sort(aliased.begin(), aliased.end(), [&](std::size_t a, std::size_t b) {
    if (names[a] != names[b]) return names[a] < names[b];
    return host_names[a] < host_names[b];
  });
  std::vector<std::size_t> moving;
  for (std::size_t k = 1; k < aliased.size(); ++k) {
    if (names[aliased[k]] == names[aliased[k - 1]]) moving.push_back(aliased[k]);
  }
  if (moving.empty()) return names;  // the common case

  std::unordered_set<std::string> taken;  // upper-cased: a lookup ignores case
  for (const auto& name : names) taken.insert(base::AsciiUpper(name));
  std::sort(moving.begin(), moving.end(),
            [&](std::size_t a, std::size_t b) { return host_names[a] < host_names[b]; });
  // Each takes the nearest free value below its own, so that its alias comes before the one
  // it shared in directory order: a walk that removes each entry after visiting it never
  // changes the name of an entry still ahead of it. Only when no value below is free does
  // it count upwards.
  for (const std::size_t i : moving) {
    AliasParts candidate = parts[i];
    const auto take = [&](std::uint32_t value) {
      candidate.value = value;
      return taken.insert(candidate.Text()).second;
    };
    bool placed = false;
    for (std::uint32_t value = parts[i].value; !placed && value > 0;) placed = take(--value);
    for (std::uint32_t value = parts[i].value + 1; !placed && value < kAliasValues; ++value) {
      placed = take(value);
    }
    names[i] = candidate.Text();
  }
  return names;
}

std::string DosName(std::string_view host_name) {
  return IsPlainName(host_name) ? std::string(host_name) : AliasOf(host_name);
}

Device DeviceOf(std::string_view word) {
  if (!word.empty() && word.back() == ':') word.remove_suffix(1);
  word = word.substr(0, word.find('.'));
  const std::string base = base::AsciiUpper(word);
  if (base == "NUL") return Device::kNul;
  if (base == "CON") return Device::kCon;
  if (base == "PRN" || base == "AUX" || base == "CLOCK$") return Device::kUnavailable;
  if (base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' &&
      base[3] <= '9') {
    return Device::kUnavailable;
  }
  return Device::kNone;
}

}  // namespace ruk::host::dosview
