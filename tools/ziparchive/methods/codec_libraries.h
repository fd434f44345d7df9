#pragma once

#include <bzlib.h>
#include <lzma.h>
#include <zstd.h>
#include <zstd_errors.h>

#include "base/library_calls.h"
#include "base/result.h"

// liblzma, libzstd and libbz2, each loaded at the first entry of its methods, so that an archive of
// other methods pays nothing for them. The decoders call them only through the objects below,
// typed from each library's own declarations; the unarchiver is not linked with either.
namespace ruk::tools::ziparchive::methods {

namespace liblzma {
// Loads liblzma and finds every function below, once; a failure saying why not.
base::Result<void> Load();
// NOLINTBEGIN(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)
// clang-format off
#define RUK_LIBLZMA_FUNCTIONS(X) \
  X(lzma_code) \
  X(lzma_end) \
  X(lzma_raw_decoder) \
  X(lzma_stream_decoder)
// clang-format on
// The functions' attributes (a result not to be ignored) do not carry into the type: the
// decoders use every result all the same.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"
#define RUK_LIBLZMA_CALL(name) inline base::LibraryCall<decltype(::name)> name{"liblzma", #name};
RUK_LIBLZMA_FUNCTIONS(RUK_LIBLZMA_CALL)
#undef RUK_LIBLZMA_CALL
#pragma GCC diagnostic pop
// NOLINTEND(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)
}  // namespace liblzma

namespace libzstd {
// Loads libzstd and finds every function below, once; a failure saying why not.
base::Result<void> Load();
// NOLINTBEGIN(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)
// clang-format off
#define RUK_LIBZSTD_FUNCTIONS(X) \
  X(ZSTD_createDCtx) \
  X(ZSTD_DCtx_setParameter) \
  X(ZSTD_decompressStream) \
  X(ZSTD_freeDCtx) \
  X(ZSTD_getErrorCode) \
  X(ZSTD_getErrorName) \
  X(ZSTD_isError)
// clang-format on
#define RUK_LIBZSTD_CALL(name) inline base::LibraryCall<decltype(::name)> name{"libzstd", #name};
RUK_LIBZSTD_FUNCTIONS(RUK_LIBZSTD_CALL)
#undef RUK_LIBZSTD_CALL
// NOLINTEND(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)
}  // namespace libzstd

namespace libbz2 {
// Loads libbz2 and finds every function below, once; a failure saying why not.
base::Result<void> Load();
// NOLINTBEGIN(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)
// clang-format off
#define RUK_LIBBZ2_FUNCTIONS(X) \
  X(BZ2_bzDecompressInit) \
  X(BZ2_bzDecompress) \
  X(BZ2_bzDecompressEnd)
// clang-format on
#define RUK_LIBBZ2_CALL(name) inline base::LibraryCall<decltype(::name)> name{"libbz2", #name};
RUK_LIBBZ2_FUNCTIONS(RUK_LIBBZ2_CALL)
#undef RUK_LIBBZ2_CALL
// NOLINTEND(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)
}  // namespace libbz2

}  // namespace ruk::tools::ziparchive::methods
