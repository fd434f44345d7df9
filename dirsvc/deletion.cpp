/*
 * Repeats a host deletion until it reports 0 or the raised error is answered with kContinue; any
 * other answer to the raise runs the same deletion again. The three public functions share this
 * loop and differ in the host call. Each raise carries a place text with the action, the name or
 * path and, if known, the cause.
 */
#include "dirsvc/deletion.h"

#include <string>

#include "errors/errors.h"
#include "host/dosview/removal.h"

namespace ruk::dirsvc {
namespace {

// A cause follows after a colon; with none the text ends at the path.
std::string Place(const char* doing, const host::dosview::RemovalFailure& failure) {
  std::string place = std::string(doing) + " " + failure.dos_path;
  if (!failure.cause.empty()) place += ": " + failure.cause;
  return place;
}

}  // namespace

void DeleteFiles(std::string_view name) {
  for (;;) {
    const auto failure = host::dosview::DeleteMatching(name);
    if (failure.number == 0) return;
    if (errors::Raise(failure.number, Place("deleting", failure)) == errors::Resume::kContinue) {
      return;
    }
  }
}

void DeleteMarkerFile(std::string_view name, const host::fileops::MarkerFile& marker) {
  for (;;) {
    const int error = host::fileops::DeleteMarker(name, marker);
    if (error == 0) return;
    std::string place = "deleting the marker file " + std::string(name);
    if (const std::string cause = host::fileops::LastFailureCause(); !cause.empty()) {
      place += ": " + cause;
    }
    if (errors::Raise(error, place) == errors::Resume::kContinue) return;
  }
}

void RemoveDirectory(std::string_view path) {
  for (;;) {
    const auto failure = host::dosview::RemoveDirectoryAt(path);
    if (failure.number == 0) return;
    if (errors::Raise(failure.number, Place("removing", failure)) == errors::Resume::kContinue) {
      return;
    }
  }
}

}  // namespace ruk::dirsvc
