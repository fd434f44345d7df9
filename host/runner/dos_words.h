#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ruk::host::runner {

// The host argument a later word of a command line stands for. A DOS path (a drive prefix
// or a backslash) becomes the host path it names, existing or not (relative to the current
// directory when the absolute one is too long to be opened); a DOS name of an entry of the
// current directory becomes that entry (as ./name); NUL becomes /dev/null and CON
// the child's terminal. Switches ("/A") and options ("-z") and every other word pass
// unchanged. A translated word is one argument and never begins with "-". Empty when the
// word is a DOS path that cannot be resolved (the current directory is unknown), or names
// nothing as a DOS name yet is the host name of an entry that only its alias names (never
// passed on as typed).
std::optional<std::string> TranslateArgument(std::string_view word);

// What a redirection names.
struct RedirectionTarget {
  enum class Kind { kPath, kNul, kCon, kUnavailable, kUnresolved } kind = Kind::kPath;
  std::string path;  // for kPath: the host path to open
};

// As TranslateArgument, also for a word beginning with "/"; a word naming nothing is a
// file of the current directory of that name (kUnresolved where TranslateArgument is empty).
RedirectionTarget TranslateTarget(std::string_view word);

}  // namespace ruk::host::runner
