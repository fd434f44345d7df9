#pragma once

#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "errors/errors.h"
#include "tests/support/fake_host.h"
#include "tests/support/temp_dir.h"

namespace ruk::testing {

namespace fs = std::filesystem;

// Everything a tree holds: each entry's relative path, kind and content (a link's target).
inline std::string TreeState(const fs::path& root) {
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none);
       it != fs::recursive_directory_iterator(); ++it) {
    const fs::path relative = fs::relative(it->path(), root);
    const auto status = it->symlink_status();
    if (fs::is_symlink(status)) {
      entries[relative.string()] = "link " + fs::read_symlink(it->path()).string();
    } else if (fs::is_directory(status)) {
      entries[relative.string()] = "dir";
    } else {
      entries[relative.string()] = "file " + FileBytes(it->path());
    }
  }
  std::string state;
  for (const auto& [path, what] : entries) state += path + ": " + what + "\n";
  return state;
}

// A scratch root holding a canary tree and the directory the program works in (the
// current directory while the fixture lives). Raised errors are recorded and let the
// caller go on, as the general trap's "Continue" would.
class FaultTest : public ::testing::Test {
 protected:
  FaultTest() {
    canary_ = scratch_.Path() / "canary";
    fs::create_directories(canary_ / "inner");
    WriteFile(canary_ / "precious.txt", "precious");
    WriteFile(canary_ / "inner" / "RUK.CFG", "\"outside\"\r\n");
    work_ = scratch_.Path() / "work";
    fs::create_directory(work_);
    fs::current_path(work_);
    canary_before_ = TreeState(canary_);
  }
  ~FaultTest() override {
    std::error_code ignored;
    fs::current_path(scratch_.Path(), ignored);
    // Newest first: a mount made inside another comes off before it.
    // NOLINTNEXTLINE(modernize-loop-convert)
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) {
      ::umount2(it->c_str(), MNT_DETACH);
    }
  }

  // Mounts a tmpfs at `where` with `options`; false (and nothing mounted) where refused.
  bool MountTmpfs(const fs::path& where, const std::string& options) {
    fs::create_directories(where);
    if (::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
    mounts_.push_back(where);
    return true;
  }
  // A read-only view of `source` at `where`; false where refused.
  bool MountReadOnlyView(const fs::path& source, const fs::path& where) {
    fs::create_directories(where);
    if (::mount(source.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    mounts_.push_back(where);
    return ::mount(nullptr, where.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

  void ExpectCanaryUnchanged() const {
    EXPECT_EQ(TreeState(canary_), canary_before_) << "something outside the directory changed";
  }

  // Names in the work directory other than `allowed`.
  std::vector<std::string> Strays(const std::vector<std::string>& allowed) const {
    std::vector<std::string> strays;
    for (const auto& entry : fs::directory_iterator(fs::current_path())) {
      const std::string name = entry.path().filename().string();
      if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) strays.push_back(name);
    }
    return strays;
  }

  TempDirectory scratch_;
  fs::path canary_;
  fs::path work_;
  std::string canary_before_;
  std::vector<fs::path> mounts_;
  ErrorRecorder errors_;
};

// Runs `body` in a child process and returns its wait status.
inline int InChild(const std::function<void()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

}  // namespace ruk::testing
