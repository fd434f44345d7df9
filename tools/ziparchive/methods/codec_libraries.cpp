#include "tools/ziparchive/methods/codec_libraries.h"

#include <dlfcn.h>

namespace ruk::tools::ziparchive::methods {

// NOLINTBEGIN(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)
#define RUK_CODEC_BIND(name) binder.Bind(name);

base::Result<void> liblzma::Load() {
  static bool loaded = false;
  if (loaded) return {};
  base::LibraryBinder binder("liblzma", RUK_LIBLZMA_SONAME, RTLD_LAZY | RTLD_LOCAL);
  RUK_LIBLZMA_FUNCTIONS(RUK_CODEC_BIND)
  base::Result<void> finished = binder.Finish();
  loaded = finished.ok();
  return finished;
}

base::Result<void> libzstd::Load() {
  static bool loaded = false;
  if (loaded) return {};
  base::LibraryBinder binder("libzstd", RUK_LIBZSTD_SONAME, RTLD_LAZY | RTLD_LOCAL);
  RUK_LIBZSTD_FUNCTIONS(RUK_CODEC_BIND)
  base::Result<void> finished = binder.Finish();
  loaded = finished.ok();
  return finished;
}

base::Result<void> libbz2::Load() {
  static bool loaded = false;
  if (loaded) return {};
  base::LibraryBinder binder("libbz2", RUK_LIBBZ2_SONAME, RTLD_LAZY | RTLD_LOCAL);
  RUK_LIBBZ2_FUNCTIONS(RUK_CODEC_BIND)
  base::Result<void> finished = binder.Finish();
  loaded = finished.ok();
  return finished;
}

#undef RUK_CODEC_BIND
// NOLINTEND(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)

}  // namespace ruk::tools::ziparchive::methods
