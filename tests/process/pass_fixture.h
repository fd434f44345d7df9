#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "config/settings.h"
#include "dirsvc/zip_table.h"
#include "host/command_runner.h"
#include "process/passes.h"
#include "tests/support/fake_host.h"
#include "tests/support/temp_tree.h"

namespace ruk::testing {

// Stands in for the outside programs: records every command line in the shared log and
// answers with the exit status `status` gives for it (-1: the line could not be run, error
// 5). An extraction line creates the entries `archives` holds for its archive in the
// target directory: "SUB/" a directory, "!RO.TXT" a read-only file, else an ordinary one.
// A scan line also logs what the scanned directory holds at that moment.
class RecordingRunner : public host::CommandRunner {
 public:
  explicit RecordingRunner(std::vector<std::string>& log) : log_(log) {}
  host::RunResult Run(std::string_view command_line, const host::CommandEnvironment& environment,
                      host::ChildSurface& surface, host::KeyQueue& keys) override;

  std::map<std::string, std::vector<std::string>> archives;
  // The environment each line was given, in the order of the lines.
  std::vector<host::CommandEnvironment> environments;
  std::function<int(const std::string& line)> status = [](const std::string&) { return 0; };
  // Called at the start of every run, for looks at the screen while a program runs.
  std::function<void(const std::string& line)> on_run;

 private:
  std::vector<std::string>& log_;
};

// The entries below a host directory, depth first in name order ("SUB/", "SUB/C.DOC").
std::vector<std::string> Listing(const std::string& host_directory);

// A pass run over a temporary drive C: with the current directory C:\ZIPS, the fake clock
// and keys, and the recording runner. Raised errors are logged ("error 53 deleting
// C:\ZIPS\URK-DIR\*.*") in order with the command lines, and the walk goes on.
class PassTest : public ::testing::Test {
 protected:
  PassTest();
  ~PassTest() override;

  // A table of stored names (each filled to 12 characters).
  static dirsvc::ZipTable Table(const std::vector<std::string>& names);
  std::string Zips(const std::string& relative) const { return tree.Path("ZIPS/" + relative); }

  TempTree tree;
  FakeHost host;
  std::vector<std::string> log;
  RecordingRunner runner{log};
  screen::Console console{
      screen::Console::Parts{host.cells, host.display, host.keys, host.clock, &runner}};
  screen::CommandLines& commands = console.Commands();
  config::Settings settings = config::SettingsFromTexts({"No", "", "Yes", "No", "No", "Yes", "No"});
  process::FailedArchives failed;
  process::InfectedArchives infected;
};

}  // namespace ruk::testing
