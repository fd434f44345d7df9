/*
 * Deletes files and directories and turns each refusal into a raised error. The attempt sits in a
 * loop: kRepeat from the trap runs it again, kContinue gives it up and lets the caller go on. The
 * variants bound to a mount share this loop with the plain ones, which ignore its answer.
 */
#include "dirsvc/deletion.h"

#include <string>

#include "errors/errors.h"
#include "host/dosview/removal.h"

namespace ruk::dirsvc {
namespace {

// For example "deleting C:\ZIPS\A.ZIP", followed by ": " and the failure's words when it has some.
std::string Place(const char* doing, const host::dosview::RemovalFailure& failure) {
  std::string place = std::string(doing) + " " + failure.dos_path;
  if (!failure.words.empty()) place += ": " + failure.words;
  return place;
}

// Runs `attempt` until it is done or a trap lets the caller go on; false when it was
// refused for lying on another mount (nothing raised).
template <typename Attempt>
bool Raising(const char* doing, Attempt attempt) {
  for (;;) {
    const host::dosview::Removal removal = attempt();
    if (removal) return true;
    const host::dosview::RemovalFailure& failure = removal.failure();
    // Tested before raising, so that a walk staying on one mount passes over a foreign directory
    // without an error box.
    if (failure.mount_point) return false;
    if (errors::Raise(failure.number, Place(doing, failure)) == errors::Resume::kContinue) {
      // True here means that the caller may go on, not that anything was deleted; false is kept
      // for the other mount.
      return true;
    }
  }
}

}  // namespace

void DeleteFiles(std::string_view name) {
  Raising("deleting", [name] { return host::dosview::DeleteMatching(name); });
}

bool DeleteFilesOnMount(std::string_view name, host::dosview::MountId mount) {
  return Raising("deleting", [name, mount] { return host::dosview::DeleteMatching(name, mount); });
}

// Has its own loop because DeleteMarker reports a FileFailure, which is handled here without a
// mount case; the place is built from `name`.
void DeleteMarkerFile(std::string_view name, const host::fileops::MarkerFile& marker) {
  for (;;) {
    const host::fileops::FileResult<> deleted = host::fileops::DeleteMarker(name, marker);
    if (deleted) return;
    const host::fileops::FileFailure& failure = deleted.failure();
    std::string place = "deleting the marker file " + std::string(name);
    if (!failure.words.empty()) place += ": " + failure.words;
    if (errors::Raise(failure.number, place) == errors::Resume::kContinue) return;
  }
}

void RemoveDirectory(std::string_view path) {
  Raising("removing", [path] { return host::dosview::RemoveDirectoryAt(path); });
}

bool RemoveDirectoryOnMount(std::string_view path, host::dosview::MountId mount) {
  return Raising("removing",
                 [path, mount] { return host::dosview::RemoveDirectoryAt(path, mount); });
}

}  // namespace ruk::dirsvc
