#include "tools/scanner/libclamav_calls.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace ruk::tools::scanner::libclamav {
namespace {

bool loaded = false;

template <typename Function>
void BindOne(void* handle, Function& function, std::string* missing) {
  if (void* found = dlsym(handle, function.name()); found != nullptr) {
    function.Bind(found);
    return;
  }
  if (!missing->empty()) *missing += ", ";
  *missing += function.name();
}

}  // namespace

bool Load(std::string* failure) {
  if (loaded) return true;
  void* handle = dlopen(RUK_LIBCLAMAV_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    *failure =
        std::string("cannot load libclamav: ") + (why != nullptr ? why : RUK_LIBCLAMAV_SONAME);
    return false;
  }
  std::string missing;
  // NOLINTBEGIN(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)
#define RUK_LIBCLAMAV_BIND(name) BindOne(handle, name, &missing);
  RUK_LIBCLAMAV_FUNCTIONS(RUK_LIBCLAMAV_BIND)
#undef RUK_LIBCLAMAV_BIND
  // NOLINTEND(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)
  if (!missing.empty()) {
    *failure = "cannot use libclamav " RUK_LIBCLAMAV_SONAME ": it lacks " + missing;
    return false;
  }
  loaded = true;
  return true;
}

void NotLoaded(const char* name) {
  std::fprintf(stderr, "libclamav's %s called before libclamav was loaded\n", name);
  std::abort();
}

}  // namespace ruk::tools::scanner::libclamav
