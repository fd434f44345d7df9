#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "host/key_queue.h"
#include "host/key_source.h"
#include "host/runner/pty_command_runner.h"
#include "tests/support/fake_surface.h"
#include "tests/support/temp_dir.h"

namespace ruk::testing {

std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);

// Keys typed from any thread, feeding a queue; they arrive through a pipe, as a terminal's
// keys do.
class PipeKeys : public host::KeySource {
 public:
  PipeKeys();
  // Queues a key at once (before a child starts: type-ahead).
  void Type(std::string key);
  // Makes keys arrive through the descriptor (safe from another thread).
  void Arrive(const std::vector<std::string>& keys);

  int InputDescriptor() const override { return read_end_.Get(); }
  int RedrawDescriptor() const override { return -1; }
  void ReadAvailable(host::KeyQueue& keys) override;
  bool WaitForKeys(host::KeyQueue& keys, std::size_t queued,
                   std::optional<host::TimePoint> deadline) override;
  void DiscardArrived() override;

 private:
  base::UniqueFd read_end_, write_end_;
  std::mutex mutex_;
  std::deque<std::string> arriving_;
};

// One run of the recording tool, as it wrote it down.
struct Record {
  std::string program;
  std::vector<std::string> args;
  std::map<std::string, std::string> fields;  // cwd, fds, stdin, stdout, input, blocked, ...
  std::string Field(const std::string& name) const {
    auto found = fields.find(name);
    return found == fields.end() ? "<missing>" : found->second;
  }
};

// A drive C: rooted at a temporary directory holding C:\ZIPS (the current directory
// during each test) and a tools directory of the test's own with the recording tool
// copied in under the given names. A fake surface stands for the console.
class RunnerTest : public ::testing::Test {
 protected:
  RunnerTest();
  ~RunnerTest() override;

  // Copies the test tool into the tools directory as `name`.
  void AddTool(const std::string& name);
  // Runs a line; returns the runner's result.
  int Run(std::string_view line);
  // The records written so far.
  std::vector<Record> Records() const;
  // The keys left in the queue after the run, what has arrived included.
  std::vector<std::string> Remaining();

  std::string Zips() const { return root_.Path() + "/ZIPS"; }
  std::string ToolsDir() const { return tools_.Path(); }

  TempDir root_, tools_;
  SurfaceHost host_;
  PipeKeys keys_;
  host::KeyQueue queue_{keys_};       // the console's, which the runner takes keys from
  std::vector<std::string> changes_;  // directories the shell ended in, when not the current one
  host::CommandEnvironment environment_;  // given to every line's program
  host::runner::PtyCommandRunner runner_;

 private:
  std::string old_cwd_;
};

}  // namespace ruk::testing
