#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/dosview/drive.h"

// DOS paths resolved through the DOS names of each directory on the way.
namespace ruk::host::dosview {

struct Resolved {
  Components components;   // host names below the drive root
  bool complete = true;    // false: a component named nothing; it and the names after it are
                           // as given ("." and ".." still taken by name, never above the root)
  bool host_only = false;  // that component is, as given, the host name of an entry that
                           // only its alias names: the path must not be used as given
};

// Resolves a DOS path (blanks removed, drive optional, "\" or "/", empty components
// ignored, "." and ".." by name). A path without a drive letter needs the current
// directory: when it is unknown, nothing resolves. Device names do not resolve here.
std::optional<Resolved> Resolve(std::string_view dos_path);

// A DOS path split before its last component: "C:\ZIPS\*.ZIP" gives "C:\ZIPS\" and
// "*.ZIP", "C:*.ZIP" gives "C:" and "*.ZIP", "*.ZIP" gives "" and "*.ZIP". Blanks removed.
struct SplitPath {
  std::string directory;
  std::string last;
};
SplitPath SplitLast(std::string_view dos_path);

// The DOS path of a resolved location, each component by its DOS name in its directory
// ("C:\" for the root).
std::string DosPathOf(const Components& components);

}  // namespace ruk::host::dosview
