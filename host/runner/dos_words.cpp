#include "host/runner/dos_words.h"

#include <cctype>

#include "host/dos_view.h"

namespace ruk::host::runner {

namespace {

bool HasDrive(std::string_view word) {
  return word.size() >= 2 && word[1] == ':' && std::isalpha(static_cast<unsigned char>(word[0]));
}

bool IsDosPath(std::string_view word) {
  return HasDrive(word) || word.find('\\') != std::string_view::npos;
}

// A host path that cannot be taken for an option.
std::string Safe(std::string path) {
  if (path.empty() || path.front() == '/' || path.starts_with("./")) return path;
  return "./" + path;
}

// The entry of the current directory whose DOS name the word is.
std::optional<std::string> CurrentEntry(std::string_view word) {
  if (word.find('/') != std::string_view::npos) return std::nullopt;
  const auto directory = dos::CurrentHostDirectory();
  if (!directory) return std::nullopt;
  auto name = dos::LookupName(*directory, word);
  if (!name) return std::nullopt;
  return "./" + *name;
}

}  // namespace

std::optional<std::string> TranslateArgument(std::string_view word) {
  if (word.empty() || word.front() == '/' || word.front() == '-') return std::string(word);
  switch (dos::DeviceOf(word)) {
    case dos::Device::kNul:
      return "/dev/null";
    case dos::Device::kCon:
      return "/dev/tty";
    case dos::Device::kUnavailable:
      return std::string(word);
    case dos::Device::kNone:
      break;
  }
  if (IsDosPath(word)) {
    auto path = dos::ToHostPath(word);
    if (!path) return std::nullopt;
    return Safe(*path);
  }
  if (auto entry = CurrentEntry(word)) return entry;
  return std::string(word);
}

RedirectionTarget TranslateTarget(std::string_view word) {
  using Kind = RedirectionTarget::Kind;
  switch (dos::DeviceOf(word)) {
    case dos::Device::kNul:
      return {Kind::kNul, "/dev/null"};
    case dos::Device::kCon:
      return {Kind::kCon, {}};
    case dos::Device::kUnavailable:
      return {Kind::kUnavailable, {}};
    case dos::Device::kNone:
      break;
  }
  if (IsDosPath(word) || word.front() == '/') {
    auto path = dos::ToHostPath(word);
    if (!path) return {Kind::kUnresolved, {}};
    return {Kind::kPath, Safe(*path)};
  }
  if (auto entry = CurrentEntry(word)) return {Kind::kPath, *entry};
  return {Kind::kPath, Safe(std::string(word))};
}

}  // namespace ruk::host::runner
