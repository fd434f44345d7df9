#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "base/replacement_file.h"
#include "base/unique_fd.h"
#include "base/write_all.h"
#include "errors/errors.h"
#include "host/file_ops.h"
#include "host/fileops/file_failure.h"
#include "host/fileops/replace_steps.h"

namespace ruk::host::fileops {
namespace {

std::function<void(base::ReplacementStep)>& Hook() {
  static std::function<void(base::ReplacementStep)> hook;
  return hook;
}

void Reached(base::ReplacementStep step) {
  if (Hook()) Hook()(step);
}

// The directory part of `path` ("." for a plain name), where the temporary file must lie
// so that the rename stays on one filesystem.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

void SetReplaceStepHook(std::function<void(base::ReplacementStep)> hook) {
  Hook() = std::move(hook);
}

FileResult<> Replace(std::string_view name, std::string_view bytes) {
  const std::string path(name);
  // A read-only file stays as it is, as opening it for writing would refuse; a link is
  // replaced by the new file, never written through.
  mode_t mode = 0;
  bool keep_owner = false;
  struct stat old {};
  if (::lstat(path.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) return FailWithErrno(EISDIR);
    if (S_ISREG(old.st_mode)) {
      if ((old.st_mode & 0222) == 0)
        return FailWith(errors::kPathFileAccess, path + " is read-only");
      mode = old.st_mode & 07777;
      keep_owner = true;
    }
  } else if (errno != ENOENT) {
    return FailWithErrno(errno, false, errno == ENOTDIR);
  }

  const std::size_t slash = path.rfind('/');
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  // Opened only as a place: a directory that may be written but not read still takes files.
  const base::UniqueFd directory(
      ::open(DirectoryOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!directory.Valid()) return FailWithErrno(errno, false, errno == ENOENT || errno == ENOTDIR);
  // A small file: a named temporary, as visible as the file it replaces.
  base::ReplacementFile file;
  file.set_step_hook(Reached);
  if (const int error = file.Create(directory.Get(), leaf, {.unnamed = false}); error != 0)
    return FailWithErrno(error, false, error == ENOENT || error == ENOTDIR);
  if (const int error = base::WriteAll(file.fd(), bytes); error != 0) return FailWithErrno(error);
  file.Written();
  // The old file's owner, group and permissions where the process may give them, so that a
  // save by root leaves another user's file readable to its owner.
  base::ReplacementAttributes attributes;
  attributes.mode = mode != 0 ? mode : base::NewFileMode();
  if (keep_owner) attributes.owner = std::pair{old.st_uid, old.st_gid};
  base::ReplacementFile::Stage stage{};
  if (const int error = file.Commit(attributes, &stage); error != 0) return FailWithErrno(error);
  return {};
}

}  // namespace ruk::host::fileops
