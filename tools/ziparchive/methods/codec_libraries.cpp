#include "tools/ziparchive/methods/codec_libraries.h"

#include <dlfcn.h>

namespace ruk::tools::ziparchive::methods {

// NOLINTBEGIN(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)
#define RUK_CODEC_BIND(name) binder.Bind(name);

bool liblzma::Load(std::string* failure) {
  static bool loaded = false;
  if (loaded) return true;
  base::LibraryBinder binder("liblzma", RUK_LIBLZMA_SONAME, RTLD_LAZY | RTLD_LOCAL);
  RUK_LIBLZMA_FUNCTIONS(RUK_CODEC_BIND)
  loaded = binder.Finish(failure);
  return loaded;
}

bool libzstd::Load(std::string* failure) {
  static bool loaded = false;
  if (loaded) return true;
  base::LibraryBinder binder("libzstd", RUK_LIBZSTD_SONAME, RTLD_LAZY | RTLD_LOCAL);
  RUK_LIBZSTD_FUNCTIONS(RUK_CODEC_BIND)
  loaded = binder.Finish(failure);
  return loaded;
}

#undef RUK_CODEC_BIND
// NOLINTEND(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)

}  // namespace ruk::tools::ziparchive::methods
