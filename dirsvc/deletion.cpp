#include "dirsvc/deletion.h"

#include <string>

#include "errors/errors.h"
#include "host/dosview/removal.h"

namespace ruk::dirsvc {
namespace {

std::string Place(const char* doing, const host::dos::RemovalFailure& failure) {
  std::string place = std::string(doing) + " " + failure.dos_path;
  if (!failure.cause.empty()) place += ": " + failure.cause;
  return place;
}

}  // namespace

void DeleteFiles(std::string_view name) {
  for (;;) {
    const auto failure = host::dos::DeleteMatching(name);
    if (failure.number == 0) return;
    if (errors::Raise(failure.number, Place("deleting", failure)) == errors::Resume::kContinue) {
      return;
    }
  }
}

void RemoveDirectory(std::string_view path) {
  for (;;) {
    const auto failure = host::dos::RemoveDirectoryAt(path);
    if (failure.number == 0) return;
    if (errors::Raise(failure.number, Place("removing", failure)) == errors::Resume::kContinue) {
      return;
    }
  }
}

}  // namespace ruk::dirsvc
