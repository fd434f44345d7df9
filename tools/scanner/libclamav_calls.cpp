#include "tools/scanner/libclamav_calls.h"

#include <dlfcn.h>

namespace ruk::tools::scanner::libclamav {

bool Load(std::string* failure) {
  static bool loaded = false;
  if (loaded) return true;
  base::LibraryBinder binder("libclamav", RUK_LIBCLAMAV_SONAME, RTLD_NOW | RTLD_LOCAL);
  // NOLINTBEGIN(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)
#define RUK_LIBCLAMAV_BIND(name) binder.Bind(name);
  RUK_LIBCLAMAV_FUNCTIONS(RUK_LIBCLAMAV_BIND)
#undef RUK_LIBCLAMAV_BIND
  // NOLINTEND(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)
  loaded = binder.Finish(failure);
  return loaded;
}

}  // namespace ruk::tools::scanner::libclamav
