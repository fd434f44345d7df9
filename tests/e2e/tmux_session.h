#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/screen_capture.h"

namespace ruk::e2e {

// The built `ruk` in a real terminal: a private tmux server (its own socket, no user
// configuration, no status line) whose windows are exactly 80x25. Each test gets a fresh
// temporary directory; RUK works in its "work" folder, and what the harness records about
// each run (exit status, standard error, terminal modes) sits beside it.
class TmuxSession {
 public:
  // True when a tmux program can be run; tests skip themselves otherwise.
  static bool Available();

  TmuxSession();
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // The directory RUK is started in.
  const std::filesystem::path& WorkDirectory() const { return work_; }
  void WriteFile(const std::string& name, const std::string& bytes) const;
  bool Exists(const std::string& name) const;
  // A settings file with the seven texts in file order.
  void WriteSettings(const std::vector<std::string>& fields) const;
  // An archive holding nothing (the 22-byte end record alone).
  void WriteEmptyZip(const std::string& name) const;
  // The bytes of both, for files written elsewhere.
  static std::string SettingsBytes(const std::vector<std::string>& fields);
  static std::string EmptyZipBytes();

  // Makes another directory beside the work directory (for runs in several directories).
  std::filesystem::path MakeDirectory(const std::string& name) const;

  // Starts `ruk` in window `window` (a new one for each name) in `directory` (default:
  // the work directory, at any depth), with SHELL=/bin/sh for the shell of key 4.
  // Its exit status, standard error and the terminal's modes before and after
  // (stty -g) are recorded under that name; the window stays open afterwards, showing
  // the last screen.
  void StartRuk(const std::string& window = "main", const std::filesystem::path& directory = {});
  // The next StartRuk runs ruk with hang-ups ignored, as nohup does: then only the end of
  // its terminal's input tells it that the terminal has gone.
  void IgnoreHangUps() { ignore_hang_ups_ = true; }
  // Closes the window, and with it the terminal RUK runs on (as closing a terminal emulator
  // does).
  void CloseWindow(const std::string& window = "main");

  // Typed keys: literal text, or tmux key names ("Enter", "Escape", "F1", "Up").
  void Type(const std::string& text, const std::string& window = "main");
  void PressKey(const std::string& key_name, const std::string& window = "main");

  // Resizes the window (and so the terminal RUK sees).
  void Resize(int columns, int rows, const std::string& window = "main");
  // Writes bytes straight onto the window's terminal, as another program would (a shell's
  // job messages while RUK is stopped).
  void WriteToTerminal(const std::string& bytes, const std::string& window = "main") const;

  Screen Capture(const std::string& window = "main") const;
  // Captures until `ready` holds or `timeout` passes; the last capture either way.
  Screen WaitFor(const std::function<bool(const Screen&)>& ready,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20),
                 const std::string& window = "main") const;
  // Waits until row `row` shows `text` from `column`.
  Screen WaitForText(int row, int column, const std::string& text,
                     const std::string& window = "main") const;

  // Waits for `ruk` of `window` to end; its exit status (none on time-out).
  std::optional<int> WaitForExit(const std::string& window = "main",
                                 std::chrono::milliseconds timeout = std::chrono::seconds(20));
  std::string Stderr(const std::string& window = "main") const;
  // `stty -g` of the terminal before `ruk` started and after it ended.
  std::string TerminalModesBefore(const std::string& window = "main") const;
  std::string TerminalModesAfter(const std::string& window = "main") const;
  // The process id of `ruk` of `window`.
  int Pid(const std::string& window = "main") const;

 private:
  int Tmux(std::vector<std::string> arguments, std::string* output = nullptr) const;
  std::string Target(const std::string& window) const { return "ruk:" + window; }
  std::filesystem::path Record(const std::string& window, const char* what) const;
  std::string ReadRecord(const std::string& window, const char* what) const;

  std::filesystem::path root_;
  std::filesystem::path work_;
  std::string socket_;
  bool started_ = false;
  bool ignore_hang_ups_ = false;
};

}  // namespace ruk::e2e
