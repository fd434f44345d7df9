/*
 * Opens libzip at run time and fills the call objects of the header with the addresses found. Load
 * must succeed before one of them is called; a call through an empty one ends in NotLoaded.
 */
#include "tools/ziparchive/libzip_calls.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace ruk::tools::ziparchive::libzip {
namespace {

bool loaded = false;

// Names not found are gathered, so that one message lists them all.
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
  // Already there in a program linked with it; otherwise loaded now, its names kept to it.
  void* handle = dlopen(RUK_LIBZIP_SONAME, RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    *failure = std::string("cannot load libzip: ") + (why != nullptr ? why : RUK_LIBZIP_SONAME);
    return false;
  }
  std::string missing;
  // NOLINTBEGIN(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)
#define RUK_LIBZIP_BIND(name) BindOne(handle, name, &missing);
  // Expands to one BindOne for each function listed; inside this namespace the names mean the call
  // objects, not libzip's declarations.
  RUK_LIBZIP_FUNCTIONS(RUK_LIBZIP_BIND)
#undef RUK_LIBZIP_BIND
  // NOLINTEND(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)
  if (!missing.empty()) {
    *failure = "cannot use libzip " RUK_LIBZIP_SONAME ": it lacks " + missing;
    return false;
  }
  // Set only when nothing is missing, so a failed Load is tried again by the next call. The handle
  // stays open because the bound pointers lead into the library.
  loaded = true;
  return true;
}

void NotLoaded(const char* name) {
  std::fprintf(stderr, "libzip's %s called before libzip was loaded\n", name);
  std::abort();
}

}  // namespace ruk::tools::ziparchive::libzip
