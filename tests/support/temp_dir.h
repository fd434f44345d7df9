#pragma once

#include <filesystem>
#include <string>

namespace ruk::testing {

// A fresh temporary directory, removed with everything in it when dropped (directories a
// test made read-only are made writable again first).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A temporary directory made the current one for the life of the object; the previous
// current directory comes back before the directory is removed.
class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  TempDir dir_;
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// The file's bytes; "<missing>" when it cannot be read.
std::string FileBytes(const std::filesystem::path& path);

}  // namespace ruk::testing
