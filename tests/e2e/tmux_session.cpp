/*
 * Runs the program under test in a private tmux server, so that a test can press its keys, read
 * its screen and learn how it left the terminal. A temporary root holds a work directory for the
 * program and, beside it, record files through which the window's shell script reports process id,
 * terminal modes, standard error and exit status. Settings and archives are written first, then
 * StartRuk opens a window; input and captures go through the tmux command line. The waiting
 * methods poll captures or record files until a condition holds or time runs out. The destructor
 * ends the server and deletes the root.
 */
#include "tests/e2e/tmux_session.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/e2e/process.h"
#include "tests/support/eventually.h"

namespace ruk::e2e {
namespace fs = std::filesystem;

namespace {

constexpr auto kPoll = std::chrono::milliseconds(25);

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The script's move into `directory`. A path too long for one chdir(2) (deeper than
// PATH_MAX) is entered one component at a time.
std::string ChangeDirectory(const fs::path& directory) {
  if (directory.native().size() < 1024)
    return "cd " + ShellQuote(directory.string()) + " || exit 1\n";
  // relative_path() drops the leading slash, so the walk has to begin at the root: /a/b becomes cd
  // /, cd -P 'a', cd -P 'b'. With -P the shell does not build each step from its logical path,
  // which would grow too long again.
  std::string lines = "cd / || exit 1\n";
  for (const auto& component : directory.relative_path()) {
    lines += "cd -P " + ShellQuote(component.string()) + " || exit 1\n";
  }
  return lines;
}

}  // namespace

bool TmuxSession::Available() {
  return RunProcess({"tmux", "-V"}) == 0;
}

TmuxSession::TmuxSession() {
  std::string pattern = (fs::temp_directory_path() / "ruk-e2e-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary directory");
  root_ = pattern;
  // The records go to root_ and not here, so a test that lists the work directory finds none of
  // them.
  work_ = root_ / "work";
  fs::create_directory(work_);
  // The process id and the random directory name give each session its own server, so tests
  // running in parallel do not meet.
  socket_ = "ruk-e2e-" + std::to_string(getpid()) + "-" + root_.filename().string();
  // With the status line on, tmux would take one of the 25 rows from the program.
  std::ofstream(root_ / "tmux.conf") << "set -g status off\n"
                                        "set -g default-terminal tmux-256color\n"
                                        "set -g history-limit 0\n";
}

TmuxSession::~TmuxSession() {
  // The server goes first: its windows still run a shell script or a long sleep after the program
  // has ended.
  if (started_) Tmux({"kill-server"});
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

int TmuxSession::Tmux(std::vector<std::string> arguments, std::string* output) const {
  arguments.insert(arguments.begin(),
                   {"tmux", "-L", socket_, "-f", (root_ / "tmux.conf").string()});
  return RunProcess(arguments, output);
}

void TmuxSession::WriteFile(const std::string& name, const std::string& bytes) const {
  std::ofstream(work_ / name, std::ios::binary) << bytes;
}

bool TmuxSession::Exists(const std::string& name) const {
  return fs::exists(work_ / name);
}

// {"No", ""} becomes "No","" and a CRLF; a quote inside a field is not escaped.
std::string TmuxSession::SettingsBytes(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += '"' + fields[i] + '"';
  }
  return line + "\r\n";
}

std::string TmuxSession::EmptyZipBytes() {
  // An archive without entries is just the end-of-central-directory record: a 4-byte signature and
  // 18 zero bytes, 22 in all. The explicit length makes the string exactly the signature.
  return std::string("PK\x05\x06", 4) + std::string(18, '\0');
}

void TmuxSession::WriteSettings(const std::vector<std::string>& fields) const {
  WriteFile("RUK.CFG", SettingsBytes(fields));
}

void TmuxSession::WriteEmptyZip(const std::string& name) const {
  WriteFile(name, EmptyZipBytes());
}

fs::path TmuxSession::Record(const std::string& window, const char* what) const {
  return root_ / (window + "." + what);
}

std::string TmuxSession::ReadRecord(const std::string& window, const char* what) const {
  return ReadWhole(Record(window, what));
}

fs::path TmuxSession::MakeDirectory(const std::string& name) const {
  fs::create_directories(root_ / name);
  return root_ / name;
}

void TmuxSession::StartRuk(const std::string& window, const fs::path& directory) {
  // The script runs ruk in the foreground of the window's terminal with its standard
  // input and output on it, records what ruk leaves behind, then keeps the window (and
  // its last screen) until the server is killed.
  const auto q = [](const fs::path& path) { return ShellQuote(path.string()); };
  // An ignored HUP is inherited through exec, so the trap must come before the program starts. The
  // inner shell's exec keeps its process id, which makes the recorded id the program's own. The
  // status is written under another name and moved into place last: once it exists it is complete,
  // and stty-after is already there.
  std::ofstream script(Record(window, "sh"));
  script << "unset COLORTERM TMUX\n"
         << "export SHELL=/bin/sh\n"
         << (ignore_hang_ups_ ? "trap '' HUP\n" : "")
         << "export ASAN_OPTIONS=\"${ASAN_OPTIONS:-detect_leaks=0}\"\n"
         << ChangeDirectory(directory.empty() ? work_ : directory) << "stty -g >"
         << q(Record(window, "stty-before"))
         << "\n"
         // The inner shell writes its process id and becomes ruk, in the foreground.
         << "sh -c 'echo $$ >\"$1\"; exec \"$2\"' ruk " << q(Record(window, "pid")) << " "
         << ShellQuote(RUK_EXECUTABLE) << " 2>" << q(Record(window, "stderr")) << "\n"
         << "status=$?\n"
         << "stty -g >" << q(Record(window, "stty-after")) << "\n"
         << "echo $status >" << q(Record(window, "status.tmp")) << "\n"
         << "mv " << q(Record(window, "status.tmp")) << " " << q(Record(window, "status")) << "\n"
         << "exec sleep 100000\n";
  script.close();
  const std::string command = "exec sh " + q(Record(window, "sh"));
  int result;
  if (!started_) {
    result =
        Tmux({"new-session", "-d", "-s", "ruk", "-n", window, "-x", "80", "-y", "25", command});
    // Later calls add windows to this session, and the destructor has a server to kill only if
    // this succeeded.
    started_ = result == 0;
  } else {
    result = Tmux({"new-window", "-d", "-t", "ruk:", "-n", window, command});
  }
  if (result != 0) throw std::runtime_error("tmux could not start a window");
  // Wait until ruk has been started, so that Pid() and key presses find it.
  testing::Eventually([&] { return ReadRecord(window, "pid").find('\n') != std::string::npos; },
                      std::chrono::seconds(20), kPoll);
}

void TmuxSession::CloseWindow(const std::string& window) {
  Tmux({"kill-window", "-t", Target(window)});
}

void TmuxSession::Type(const std::string& text, const std::string& window) {
  // With -l tmux sends the characters as they are; without it, a text such as "Enter" would be
  // taken for a key name, which is what PressKey relies on.
  Tmux({"send-keys", "-t", Target(window), "-l", text});
}

void TmuxSession::PressKey(const std::string& key_name, const std::string& window) {
  Tmux({"send-keys", "-t", Target(window), key_name});
}

void TmuxSession::Resize(int columns, int rows, const std::string& window) {
  Tmux({"resize-window", "-t", Target(window), "-x", std::to_string(columns), "-y",
        std::to_string(rows)});
}

// Writing to the pane's terminal device shows up as output on the screen, as if another process
// had printed there; the program does not receive it as input.
void TmuxSession::WriteToTerminal(const std::string& bytes, const std::string& window) const {
  std::string tty;
  Tmux({"display-message", "-p", "-t", Target(window), "#{pane_tty}"}, &tty);
  while (!tty.empty() && tty.back() == '\n') tty.pop_back();
  std::ofstream(tty, std::ios::binary) << bytes;
}

Screen TmuxSession::Capture(const std::string& window) const {
  std::string output;
  // The ";" makes both commands run in one tmux call, so the cursor line follows the screen's rows
  // in the same output.
  Tmux({"capture-pane", "-p", "-e", "-t", Target(window), ";", "display-message", "-p", "-t",
        Target(window), "#{cursor_y} #{cursor_x} #{cursor_flag}"},
       &output);
  // The last line holds the cursor: row and column from 0, and whether it is shown.
  std::size_t end = output.size();
  if (end > 0 && output[end - 1] == '\n') --end;
  const std::size_t last = output.rfind('\n', end - 1);
  // For "a\nb\n4 10 1\n", end is 10 and last is 3: the cursor line is "4 10 1", the screen
  // "a\nb\n", and the cursor lands on row 5, column 11, shown. Without an earlier newline, last +
  // 1 wraps to 0 and the whole output is the cursor line.
  const std::string cursor_line =
      output.substr(last == std::string::npos ? 0 : last + 1, end - (last + 1));
  Screen screen = ParseCapture(std::string_view(output).substr(0, last + 1));
  std::istringstream cursor(cursor_line);
  int row = 0, column = 0, visible = 0;
  cursor >> row >> column >> visible;
  screen.cursor_row = row + 1;
  screen.cursor_column = column + 1;
  screen.cursor_visible = visible == 1;
  return screen;
}

Screen TmuxSession::WaitFor(const std::function<bool(const Screen&)>& ready,
                            std::chrono::milliseconds timeout, const std::string& window) const {
  Screen screen;
  testing::Eventually(
      [&] {
        screen = Capture(window);
        return ready(screen);
      },
      timeout, kPoll);
  // After a timeout this is the last capture, not a failure, so callers test the condition again
  // on what they get.
  return screen;
}

Screen TmuxSession::WaitForText(int row, int column, const std::string& text,
                                const std::string& window) const {
  return WaitFor(
      [&](const Screen& screen) {
        return screen.Text(row, column, static_cast<int>(text.size())) == text;
      },
      std::chrono::seconds(20), window);
}

std::optional<int> TmuxSession::WaitForExit(const std::string& window,
                                            std::chrono::milliseconds timeout) {
  // No value means the program had not ended in time. A death by signal arrives as the shell
  // reports it, 128 plus the number: 143 for SIGTERM.
  if (!testing::Eventually([&] { return fs::exists(Record(window, "status")); }, timeout, kPoll))
    return std::nullopt;
  return std::atoi(ReadRecord(window, "status").c_str());
}

std::string TmuxSession::Stderr(const std::string& window) const {
  return ReadRecord(window, "stderr");
}

std::string TmuxSession::TerminalModesBefore(const std::string& window) const {
  return ReadRecord(window, "stty-before");
}

std::string TmuxSession::TerminalModesAfter(const std::string& window) const {
  return ReadRecord(window, "stty-after");
}

int TmuxSession::Pid(const std::string& window) const {
  return std::atoi(ReadRecord(window, "pid").c_str());
}

}  // namespace ruk::e2e
