/*
 * Builds a file tree in a temporary directory that also serves as the drive root. The old drive
 * root and current directory are saved before they are changed and put back before the directory
 * is removed, so nested trees must be dropped in reverse order. Relative names go through one
 * helper, where an empty name means the root itself.
 */
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "host/dos_view.h"
#include "tests/support/temp_dir.h"

namespace ruk::testing {

// A temporary directory as drive C:, with the current directory inside it. Restores the
// drive root and the current directory afterwards.
class TempTree {
 public:
  TempTree() : root_(dir_.Path()) {
    previous_root_ = host::dosview::DriveRoot();
    previous_cwd_ = std::filesystem::current_path().string();
    host::dosview::SetDriveRoot(root_);
    Cd("");
  }
  ~TempTree() {
    // An exception cannot leave this destructor, so a failure to go back ends the program.
    if (chdir(previous_cwd_.c_str()) != 0) std::abort();
    host::dosview::SetDriveRoot(previous_root_);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& Root() const { return root_; }
  std::string Path(const std::string& relative) const {
    return relative.empty() ? root_ : root_ + "/" + relative;
  }
  void Dir(const std::string& relative) const {
    std::filesystem::create_directories(Path(relative));
  }
  void File(const std::string& relative, const std::string& content = "",
            mode_t mode = 0644) const {
    const std::string path = Path(relative);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    if (!content.empty() && write(fd, content.data(), content.size()) < 0) {
      close(fd);
      throw std::runtime_error("cannot write " + path);
    }
    close(fd);
    // open() reduces the mode by the umask, 0666 becoming 0644 under 022, and leaves an existing
    // file's mode alone; this sets it exactly.
    chmod(path.c_str(), mode);
  }
  bool Exists(const std::string& relative) const {
    struct stat st {};
    // lstat() does not follow links, so a dangling link counts as existing.
    return lstat(Path(relative).c_str(), &st) == 0;
  }
  void Cd(const std::string& relative) const {
    if (chdir(Path(relative).c_str()) != 0) throw std::runtime_error("chdir " + relative);
  }

 private:
  TempDir dir_;
  std::string root_;
  std::string previous_root_;
  std::string previous_cwd_;
};

}  // namespace ruk::testing
