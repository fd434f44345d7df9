/*
 * Opens a shared library and looks up its functions, noting failures instead of stopping at the
 * first, so that Finish can report them together. A call object left unbound ends the process
 * through CalledBeforeLoaded when it is called.
 */
#include "base/library_calls.h"

#include <dlfcn.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>

namespace ruk::base {

void CalledBeforeLoaded(const char* library, const char* name) {
  std::fprintf(stderr, "%s's %s called before %s was loaded\n", library, name, library);
  std::abort();
}

// The two name pointers are kept, not copied, so their strings must outlive the binder.
LibraryBinder::LibraryBinder(const char* library, const char* soname, int dlopen_flags)
    : library_(library), soname_(soname), handle_(dlopen(soname, dlopen_flags)) {
  if (handle_ == nullptr) {
    const char* why = dlerror();
    open_failure_ = std::string("cannot load ") + library + ": " + (why != nullptr ? why : soname);
  }
}

void* LibraryBinder::Find(const char* name) {
  // Without a library missing_ stays empty, and Finish gives the load failure alone.
  if (handle_ == nullptr) return nullptr;
  if (void* found = dlsym(handle_, name); found != nullptr) return found;
  if (!missing_.empty()) missing_ += ", ";
  missing_ += name;
  return nullptr;
}

Result<void> LibraryBinder::Finish() const {
  if (!open_failure_.empty()) return Failure{ELIBACC, open_failure_};
  if (!missing_.empty()) {
    return Failure{
        ELIBBAD, std::string("cannot use ") + library_ + " " + soname_ + ": it lacks " + missing_};
  }
  return {};
}

}  // namespace ruk::base
