/*
 * Gives the runner tests a temporary drive, a fake keyboard and a reader for what the recording
 * tool wrote. The constructor creates and enters C:\ZIPS and sets the drive root, and the
 * destructor puts both back. Run sends a line to the runner, and Records parses the record file
 * afresh at each call.
 */
#include "tests/runner/runner_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "host/dos_view.h"

namespace ruk::testing {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

bool Exists(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a link whose target is missing still counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

PipeKeys::PipeKeys() {
  int fds[2];
  // Non-blocking, so that the loop in ReadAvailable ends on an empty pipe instead of waiting.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe failed");
  read_end_ = base::UniqueFd(fds[0]);
  write_end_ = base::UniqueFd(fds[1]);
}

void PipeKeys::Type(std::string key) {
  std::lock_guard lock(mutex_);
  arriving_.push_back(std::move(key));
}

void PipeKeys::Arrive(const std::vector<std::string>& keys) {
  std::lock_guard lock(mutex_);
  for (const auto& key : keys) arriving_.push_back(key);
  const char byte = 'k';
  // One byte announces all the keys; it only wakes whoever waits on the descriptor.
  if (write(write_end_.Get(), &byte, 1) != 1) throw std::runtime_error("key pipe full");
}

void PipeKeys::ReadAvailable(host::KeyQueue& keys) {
  char buffer[64];
  // Emptied before the keys are taken: a byte that comes later stays in the pipe and causes
  // another read. In the other order it could be swallowed while its keys stay behind.
  while (read(read_end_.Get(), buffer, sizeof buffer) > 0) {
  }
  std::lock_guard lock(mutex_);
  for (std::string& key : arriving_) keys.Push(std::move(key));
  arriving_.clear();
}

bool PipeKeys::WaitForKeys(host::KeyQueue&, std::size_t, std::optional<host::TimePoint>) {
  throw std::runtime_error("the runner must not block on the keyboard");
}

void PipeKeys::DiscardArrived() {
  std::lock_guard lock(mutex_);
  arriving_.clear();
}

RunnerTest::RunnerTest() : runner_(tools_.Path()) {
  old_cwd_ = fs::current_path().string();
  fs::create_directory(Zips());
  fs::current_path(Zips());
  host::dosview::SetDriveRoot(root_.Path());
}

RunnerTest::~RunnerTest() {
  host::dosview::SetDriveRoot("/");
  std::error_code ignored;
  // Leaves the temporary directory before the members remove it. The error goes into a variable
  // because an exception from a destructor would end the program.
  fs::current_path(old_cwd_, ignored);
}

void RunnerTest::AddTool(const std::string& name) {
  fs::copy_file(RUNNER_TEST_TOOL, ToolsDir() + "/" + name, fs::copy_options::overwrite_existing);
}

int RunnerTest::Run(std::string_view line) {
  const host::RunResult result = runner_.Run(line, environment_, host_.surface, queue_);
  if (result.shell_directory) changes_.push_back(*result.shell_directory);
  return result.error;
}

std::vector<std::string> RunnerTest::Remaining() {
  queue_.ReadAvailable();
  return {queue_.Keys().begin(), queue_.Keys().end()};
}

namespace {

// The recording tool writes bytes outside 21h-7Eh, and backslashes, as \xNN.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Needs all four characters: "\\x41" becomes "A", and a cut-off escape at the end is copied as
    // it stands.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::vector<Record> RunnerTest::Records() const {
  std::vector<Record> records;
  std::istringstream text(ReadFile(ToolsDir() + "/record.txt"));
  std::string line;
  while (std::getline(text, line)) {
    const std::size_t blank = line.find(' ');
    const std::string key = line.substr(0, blank);
    const std::string value = Unescaped(blank == std::string::npos ? "" : line.substr(blank + 1));
    // A "run" line opens a record and later lines add to the newest one; lines before the first
    // run are dropped. A repeated field keeps its last value, and a missing file gives no records.
    if (key == "run") {
      records.push_back(Record{value, {}, {}});
    } else if (key == "arg" && !records.empty()) {
      records.back().args.push_back(value);
    } else if (key != "end" && !records.empty()) {
      records.back().fields[key] = value;
    }
  }
  return records;
}

}  // namespace ruk::testing
