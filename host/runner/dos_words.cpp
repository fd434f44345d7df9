#include "host/runner/dos_words.h"

#include <fcntl.h>

#include <cctype>
#include <climits>
#include <vector>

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
  if (path.empty() || path.front() == '/' || path.starts_with("./") || path.starts_with("../")) {
    return path;
  }
  return "./" + path;
}

std::vector<std::string_view> Split(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    if (slash != 0) parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

// An absolute host path too long for the kernel to take (below a current directory deeper
// than PATH_MAX) as the shorter path relative to the current directory. The current
// directory's path holds no symbolic link, so ".." there goes where the components say.
std::string Reachable(std::string path) {
  if (path.size() < PATH_MAX || path.front() != '/') return path;
  const auto current = dosview::CurrentHostDirectory();
  if (!current) return path;
  const auto from = Split(*current);
  const auto to = Split(path);
  std::size_t shared = 0;
  while (shared < from.size() && shared < to.size() && from[shared] == to[shared]) ++shared;
  std::string relative;
  for (std::size_t i = shared; i < from.size(); ++i) relative += "../";
  for (std::size_t i = shared; i < to.size(); ++i) {
    relative += to[i];
    relative += '/';
  }
  if (relative.empty()) return ".";
  relative.pop_back();
  return relative.size() < path.size() ? Safe(std::move(relative)) : path;
}

// What a word that is not a DOS path stands for in the current directory.
struct CurrentName {
  enum class Kind { kEntry, kNothing, kHostOnly } kind = Kind::kNothing;
  std::string path;  // for kEntry: ./ and its host name
};

// The entry of the current directory whose DOS name the word is; a word naming none is
// new (used as given) unless it is, byte for byte, the host name of an entry that only its
// alias names: reaching that entry as typed would bypass the DOS names.
CurrentName CurrentEntry(std::string_view word) {
  using Kind = CurrentName::Kind;
  if (word.find('/') != std::string_view::npos) return {};
  if (auto name = dosview::LookupName(AT_FDCWD, word)) return {Kind::kEntry, "./" + *name};
  if (dosview::IsHostOnlyName(AT_FDCWD, word)) return {Kind::kHostOnly, {}};
  return {};
}

}  // namespace

std::optional<std::string> TranslateArgument(std::string_view word) {
  if (word.empty() || word.front() == '/' || word.front() == '-') return std::string(word);
  switch (dosview::DeviceOf(word)) {
    case dosview::Device::kNul:
      return "/dev/null";
    case dosview::Device::kCon:
      return "/dev/tty";
    case dosview::Device::kUnavailable:
      return std::string(word);
    case dosview::Device::kNone:
      break;
  }
  if (IsDosPath(word)) {
    auto path = dosview::ToHostPath(word);
    if (!path) return std::nullopt;
    return Safe(Reachable(std::move(*path)));
  }
  const CurrentName entry = CurrentEntry(word);
  switch (entry.kind) {
    case CurrentName::Kind::kEntry:
      return entry.path;
    case CurrentName::Kind::kHostOnly:
      return std::nullopt;
    case CurrentName::Kind::kNothing:
      break;
  }
  return std::string(word);
}

RedirectionTarget TranslateTarget(std::string_view word) {
  using Kind = RedirectionTarget::Kind;
  switch (dosview::DeviceOf(word)) {
    case dosview::Device::kNul:
      return {Kind::kNul, "/dev/null"};
    case dosview::Device::kCon:
      return {Kind::kCon, {}};
    case dosview::Device::kUnavailable:
      return {Kind::kUnavailable, {}};
    case dosview::Device::kNone:
      break;
  }
  if (IsDosPath(word) || word.front() == '/') {
    auto path = dosview::ToHostPath(word);
    if (!path) return {Kind::kUnresolved, {}};
    return {Kind::kPath, Safe(Reachable(std::move(*path)))};
  }
  const CurrentName entry = CurrentEntry(word);
  switch (entry.kind) {
    case CurrentName::Kind::kEntry:
      return {Kind::kPath, entry.path};
    case CurrentName::Kind::kHostOnly:
      return {Kind::kUnresolved, {}};
    case CurrentName::Kind::kNothing:
      break;
  }
  return {Kind::kPath, Safe(std::string(word))};
}

}  // namespace ruk::host::runner
