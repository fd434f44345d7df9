// CollectZipFiles over a directory of 10,000 archives, against a plain readdir+lstat loop
// over the same directory. Prints both medians and their ratio (target: at most 2).
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dirsvc/dos_services.h"
#include "dirsvc/zip_table.h"
#include "errors/traps.h"
#include "host/dos_view.h"
#include "tests/support/fake_host.h"

namespace {

constexpr int kArchives = 10000;
// Odd, so that the median is a measured time: the one at index 7 of the sorted 15.
constexpr int kRuns = 15;

using Clock = std::chrono::steady_clock;

// Takes its own copy, because sorting reorders the values. The list must not be empty.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool IsZip(const char* name) {
  const std::size_t length = std::char_traits<char>::length(name);
  // A shorter name would put the start of the tail before the name itself.
  if (length < 4) return false;
  std::string tail(name + length - 4);
  for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return tail == ".ZIP";
}

// What any program must do at the least: read the names, lstat each match.
std::size_t PlainLoop(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  while (const dirent* entry = readdir(dir)) {
    if (!IsZip(entry->d_name)) continue;
    struct stat st {};
    const std::string path = directory + "/" + entry->d_name;
    // Only entries whose lstat succeeds count, and the result of lstat is otherwise unused: the
    // call is there for its cost.
    if (lstat(path.c_str(), &st) == 0) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  return names.size();
}

}  // namespace

int main() {
  // mkdtemp replaces the six X characters in place, so root holds the real path afterwards.
  std::string root = (std::filesystem::temp_directory_path() / "ruk-bench-XXXXXX").string();
  if (mkdtemp(root.data()) == nullptr) return 1;
  const std::string directory = root + "/ZIPS";
  std::filesystem::create_directory(directory);
  for (int i = 0; i < kArchives; ++i) {
    // One in ten a long name, reached through its alias.
    std::string name = i % 10 == 0 ? "Archive number " : "A";
    // Number 10 becomes "Archive number 10.zip" and number 11 "A11.ZIP", which gives 1,000 long
    // names and 9,000 short ones.
    name += std::to_string(i);
    name += i % 10 == 0 ? ".zip" : ".ZIP";
    const int fd = open((directory + "/" + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
  }
  // Files that do not match, so that both loops also pay for names they must skip.
  for (int i = 0; i < 500; ++i) {
    const int fd = open((directory + "/other" + std::to_string(i) + ".txt").c_str(),
                        O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
  }
  // Must precede the timed runs, which get their path from CurrentDirectory.
  if (chdir(directory.c_str()) != 0) return 1;

  ruk::testing::FakeHost host;
  ruk::dirsvc::ZipTable table;
  std::vector<double> collect_ms;
  std::vector<double> plain_ms;
  std::int16_t count = 0;
  std::size_t plain_count = 0;
  // The two ways take turns within each run, so that a change in the machine's load or in the file
  // cache falls on both rather than on one.
  for (int run = 0; run < kRuns; ++run) {
    auto start = Clock::now();
    // Finding the current directory is inside the timed span, so its cost counts towards the
    // collector.
    std::string path = ruk::dirsvc::CurrentDirectory("");
    ruk::dirsvc::CollectZipFiles(host.console, path, table, count, {});
    collect_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());

    start = Clock::now();
    plain_count = PlainLoop(directory);
    plain_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  const double collect = Median(collect_ms);
  const double plain = Median(plain_ms);
  // Both counts are printed because the times compare only if both found the same archives; count
  // holds the last run's result.
  std::printf("archives found: CollectZipFiles %d, plain loop %zu\n", count, plain_count);
  std::printf(
      "CollectZipFiles median %.2f ms, readdir+lstat loop median %.2f ms, ratio %.2f "
      "(target <= 2)\n",
      collect, plain, collect / plain);
  // Leaves the directory before the tree that contains it is removed.
  if (chdir("/") != 0) return 1;
  std::filesystem::remove_all(root);
  return 0;
}
