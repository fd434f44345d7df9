/*
 * Loads three compression libraries at run time. Each Load hands its own static flag, soname and
 * function list to one shared template, which binds the names and returns the outcome. After a
 * success, later calls return at once; after a failure the flag stays false and the next call
 * tries again.
 */
#include "tools/ziparchive/methods/codec_libraries.h"

#include <dlfcn.h>

namespace ruk::tools::ziparchive::methods {
namespace {

// The library loaded and `bind_all` given its binder, until it has once succeeded; each
// library keeps its own `loaded`.
template <typename BindAll>
base::Result<void> LoadOnce(bool& loaded, const char* name, const char* soname, BindAll bind_all) {
  if (loaded) return {};
  base::LibraryBinder binder(name, soname, RTLD_LAZY | RTLD_LOCAL);
  bind_all(binder);
  // The lambda returns nothing, so a function that could not be found shows only here, in one
  // result for the whole list.
  base::Result<void> finished = binder.Finish();
  loaded = finished.ok();
  return finished;
}

}  // namespace

// NOLINTBEGIN(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)
#define RUK_CODEC_BIND(name) binder.Bind(name);

base::Result<void> liblzma::Load() {
  static bool loaded = false;
  return LoadOnce(loaded, "liblzma", RUK_LIBLZMA_SONAME,
                  [](base::LibraryBinder& binder) { RUK_LIBLZMA_FUNCTIONS(RUK_CODEC_BIND) });
}

base::Result<void> libzstd::Load() {
  static bool loaded = false;
  return LoadOnce(loaded, "libzstd", RUK_LIBZSTD_SONAME,
                  [](base::LibraryBinder& binder) { RUK_LIBZSTD_FUNCTIONS(RUK_CODEC_BIND) });
}

base::Result<void> libbz2::Load() {
  static bool loaded = false;
  return LoadOnce(loaded, "libbz2", RUK_LIBBZ2_SONAME,
                  [](base::LibraryBinder& binder) { RUK_LIBBZ2_FUNCTIONS(RUK_CODEC_BIND) });
}

#undef RUK_CODEC_BIND
// NOLINTEND(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)

}  // namespace ruk::tools::ziparchive::methods
