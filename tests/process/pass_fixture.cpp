/*
 * Plays the outside programs and gathers what a pass does into one log. Run records a line, acts
 * on its first word (PKUNZIP creates files on the temporary drive, SCAN lists a directory) and
 * then asks the status function for the result. The PassTest constructor routes raised errors into
 * the same log, so a test can compare their order with that of the command lines.
 */
#include "tests/process/pass_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "errors/errors.h"
#include "host/dos_view.h"

namespace ruk::testing {

namespace {

std::vector<std::string> Words(std::string_view line) {
  std::istringstream in{std::string(line)};
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

void Extract(const std::vector<std::string>& entries, const std::string& target) {
  std::filesystem::create_directories(target);
  for (const std::string& entry : entries) {
    if (entry.back() == '/') {
      std::filesystem::create_directories(target + "/" + entry);
      continue;
    }
    const bool read_only = entry.front() == '!';
    const std::string path = target + "/" + (read_only ? entry.substr(1) : entry);
    // A file already there keeps its content and mode. Parent directories are not made for files,
    // so "SUB/" must come before "SUB/X.TXT" in the list.
    if (std::filesystem::exists(path)) continue;
    std::ofstream(path) << "data";
    if (read_only) {
      std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
    }
  }
}

}  // namespace

host::RunResult RecordingRunner::Run(std::string_view command_line,
                                     const host::CommandEnvironment& environment,
                                     host::ChildSurface&, host::KeyQueue&) {
  const std::string line(command_line);
  log_.push_back(line);
  // Stored before on_run and status are called, so both can take environments.back() as the
  // current line's environment.
  environments.push_back(environment);
  if (on_run) on_run(line);
  const auto words = Words(line);
  if (words.size() >= 4 && words[0] == "PKUNZIP") {
    const auto target = host::dosview::ToHostPath(words[3]);
    const auto archive = archives.find(words[2]);
    // The files appear whatever status answers below, so a failed extraction can still leave a
    // part behind.
    if (target && archive != archives.end()) Extract(archive->second, *target);
  }
  if (words.size() >= 2 && words[0] == "SCAN") {
    const auto directory = host::dosview::ToHostPath(words[1]);
    std::string seen = "  sees";
    if (directory) {
      for (const auto& entry : Listing(*directory)) seen += " " + entry;
    }
    log_.push_back(seen);
  }
  const int exit_status = status(line);
  if (exit_status < 0) return {errors::kIllegalFunctionCall, 0, std::nullopt};
  return {0, exit_status, std::nullopt};
}

std::vector<std::string> Listing(const std::string& host_directory) {
  std::vector<std::string> entries;
  std::error_code ignored;
  // The error_code overloads end the walk instead of throwing, so a missing directory lists as
  // empty.
  for (auto it = std::filesystem::recursive_directory_iterator(host_directory, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::string name = std::filesystem::relative(it->path(), host_directory).string();
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) name += "/";
    entries.push_back(name);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

PassTest::PassTest() {
  tree.Dir("ZIPS");
  tree.Cd("ZIPS");
  errors::SetDispatcher([this](const errors::Failure& failure) {
    log.push_back("error " + std::to_string(failure.number) + " " +
                  failure.place.substr(0, failure.place.find(": ")));
    return errors::Resume::kContinue;
  });
}

PassTest::~PassTest() {
  // The dispatcher captured this and must not outlast the fixture.
  errors::SetDispatcher(nullptr);
}

dirsvc::ZipTable PassTest::Table(const std::vector<std::string>& names) {
  dirsvc::ZipTable table;
  // "A.ZIP" gets 7 blanks; a name over 12 characters would wrap the unsigned subtraction.
  for (const auto& name : names) table.rows.push_back(name + std::string(12 - name.size(), ' '));
  return table;
}

}  // namespace ruk::testing
