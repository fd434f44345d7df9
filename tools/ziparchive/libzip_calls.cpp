#include "tools/ziparchive/libzip_calls.h"

#include <dlfcn.h>

namespace ruk::tools::ziparchive::libzip {

base::Result<void> Load() {
  static bool loaded = false;
  if (loaded) return {};
  // Already there in a program linked with it; otherwise loaded now, its names kept to it.
  base::LibraryBinder binder("libzip", RUK_LIBZIP_SONAME, RTLD_LAZY | RTLD_LOCAL);
  // NOLINTBEGIN(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)
#define RUK_LIBZIP_BIND(name) binder.Bind(name);
  RUK_LIBZIP_FUNCTIONS(RUK_LIBZIP_BIND)
#undef RUK_LIBZIP_BIND
  // NOLINTEND(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)
  base::Result<void> finished = binder.Finish();
  loaded = finished.ok();
  return finished;
}

}  // namespace ruk::tools::ziparchive::libzip
