/*
 * Binds the functions listed in the header to their call objects; the one list serves both, so a
 * name added there is bound here too.
 */
#include "tools/scanner/libclamav_calls.h"

#include <dlfcn.h>

namespace ruk::tools::scanner::libclamav {

base::Result<void> Load() {
  static bool loaded = false;
  if (loaded) return {};
  base::LibraryBinder binder("libclamav", RUK_LIBCLAMAV_SONAME, RTLD_NOW | RTLD_LOCAL);
  // NOLINTBEGIN(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)
#define RUK_LIBCLAMAV_BIND(name) binder.Bind(name);
  RUK_LIBCLAMAV_FUNCTIONS(RUK_LIBCLAMAV_BIND)
#undef RUK_LIBCLAMAV_BIND
  // NOLINTEND(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)
  base::Result<void> finished = binder.Finish();
  // Set on success alone, so a call after a failure tries again.
  loaded = finished.ok();
  return finished;
}

}  // namespace ruk::tools::scanner::libclamav
