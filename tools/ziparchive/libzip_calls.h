#pragma once

#include <zip.h>

#include "base/library_calls.h"
#include "base/result.h"

// libzip, loaded only when a rewrite or an extraction needs it. The archiver's common work (the
// stamp and the comment written here) and the extraction of a plain archive never touch
// libzip, and loading it costs more than that work on a small archive: libzip brings in a
// cryptography library with thousands of relocations.
// The archive code calls libzip only through the objects below, each typed from libzip's own
// declaration; neither tool is linked with libzip at all, so a direct call would not link.
namespace ruk::tools::ziparchive::libzip {

// Loads libzip and finds every function below, once; the failure says why it cannot be. Every
// call below comes after a success (an archive's libzip source is made only after it).
base::Result<void> Load();

// Every libzip function the archive code calls. Each name is needed as the identifier and as
// the string to find it by at once, which only a macro gives without a chance to mismatch.
// NOLINTBEGIN(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)
// clang-format off
#define RUK_LIBZIP_FUNCTIONS(X) \
  X(zip_close) \
  X(zip_compression_method_supported) \
  X(zip_discard) \
  X(zip_error_code_zip) \
  X(zip_error_fini) \
  X(zip_error_init) \
  X(zip_error_set) \
  X(zip_error_strerror) \
  X(zip_error_to_data) \
  X(zip_fclose) \
  X(zip_file_add) \
  X(zip_file_extra_field_get_by_id) \
  X(zip_file_get_error) \
  X(zip_file_get_external_attributes) \
  X(zip_file_strerror) \
  X(zip_fopen_index) \
  X(zip_fread) \
  X(zip_get_archive_comment) \
  X(zip_get_name) \
  X(zip_get_num_entries) \
  X(zip_name_locate) \
  X(zip_open_from_source) \
  X(zip_set_archive_comment) \
  X(zip_source_filep) \
  X(zip_source_free) \
  X(zip_source_function_create) \
  X(zip_source_seek_compute_offset) \
  X(zip_stat_index) \
  X(zip_stat_init) \
  X(zip_strerror)
// clang-format on

#define RUK_LIBZIP_CALL(name) inline base::LibraryCall<decltype(::name)> name{"libzip", #name};
RUK_LIBZIP_FUNCTIONS(RUK_LIBZIP_CALL)
#undef RUK_LIBZIP_CALL
// NOLINTEND(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)

}  // namespace ruk::tools::ziparchive::libzip
