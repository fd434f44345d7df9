#include "host/dosview/names.h"

#include <array>

#include "cells/ascii.h"
#include "host/dos_view.h"

namespace ruk::host::dos {
namespace {

// The first `limit` usable characters of `part`, upper-cased.
std::string UsablePrefix(std::string_view part, std::size_t limit) {
  std::string out;
  for (char c : part) {
    if (out.size() == limit) break;
    if (IsUsable(c)) out.push_back(cells::AsciiUpper(c));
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

std::string AliasOf(std::string_view name) {
  // The extension follows the last dot, unless that dot starts the name (".bashrc").
  std::size_t dot = name.rfind('.');
  if (dot == 0) dot = std::string_view::npos;
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);

  std::string alias = UsablePrefix(base, 2);
  if (!alias.empty() && alias.front() == '-') alias.front() = '_';
  alias.resize(2, '_');
  alias.push_back('~');

  static constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::uint32_t value = Fnv1a32(name) % (36u * 36u * 36u * 36u * 36u);
  std::array<char, 5> digits{};
  for (std::size_t i = digits.size(); i-- > 0;) {
    digits[i] = kDigits[value % 36u];
    value /= 36u;
  }
  alias.append(digits.data(), digits.size());

  const std::string usable_extension = UsablePrefix(extension, 3);
  if (!usable_extension.empty()) alias += "." + usable_extension;
  return alias;
}

std::string DosName(std::string_view host_name) {
  return IsPlainName(host_name) ? std::string(host_name) : AliasOf(host_name);
}

Device DeviceOf(std::string_view word) {
  if (!word.empty() && word.back() == ':') word.remove_suffix(1);
  word = word.substr(0, word.find('.'));
  const std::string base = cells::AsciiUpper(word);
  if (base == "NUL") return Device::kNul;
  if (base == "CON") return Device::kCon;
  if (base == "PRN" || base == "AUX" || base == "CLOCK$") return Device::kUnavailable;
  if (base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' &&
      base[3] <= '9') {
    return Device::kUnavailable;
  }
  return Device::kNone;
}

}  // namespace ruk::host::dos
