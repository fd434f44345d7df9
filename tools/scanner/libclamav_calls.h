#pragma once

#include <clamav.h>

#include <string>

#include "base/library_calls.h"

// libclamav, loaded only when signatures are loaded here. A SCAN run served by a daemon
// never touches it, and loading it (with the cryptography, XML and Unicode libraries it
// brings) costs more than such a run's own work on a directory of a few files.
// The scanner calls libclamav only through the objects below, each typed from libclamav's
// own declaration; the scanner is not linked with libclamav, so a direct call would not link.
namespace ruk::tools::scanner::libclamav {

// Loads libclamav and finds every function below, once; done, or why not.
// Not thread-safe: called once, before any call below (the engine's start does it).
base::Result<void> Load();

// Every libclamav function the scanner calls. Each name is needed as the identifier and as
// the string to find it by at once, which only a macro gives without a chance to mismatch.
// NOLINTBEGIN(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)
// clang-format off
#define RUK_LIBCLAMAV_FUNCTIONS(X) \
  X(cl_engine_compile) \
  X(cl_engine_free) \
  X(cl_engine_new) \
  X(cl_engine_set_num) \
  X(cl_engine_set_str) \
  X(cl_fmap_close) \
  X(cl_fmap_open_memory) \
  X(cl_init) \
  X(cl_load) \
  X(cl_retdbdir) \
  X(cl_scandesc) \
  X(cl_scanmap_callback) \
  X(cl_set_clcb_msg) \
  X(cl_strerror)
// clang-format on

#define RUK_LIBCLAMAV_CALL(name) \
  inline base::LibraryCall<decltype(::name)> name{"libclamav", #name};
RUK_LIBCLAMAV_FUNCTIONS(RUK_LIBCLAMAV_CALL)
#undef RUK_LIBCLAMAV_CALL
// NOLINTEND(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)

}  // namespace ruk::tools::scanner::libclamav
