#pragma once

#include <mutex>
#include <string>
#include <thread>

namespace ruk::host::terminal::testing {

// A pseudo-terminal of 80x25 for tests of the real terminal: the slave side is what the
// program gets, the master side stands for the user's terminal emulator.
class Pty {
 public:
  Pty(int rows = 25, int columns = 80);
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  int Master() const { return master_; }
  int Slave() const { return slave_; }
  // Types bytes on the terminal's keyboard.
  void Type(const std::string& bytes) const;

  // Reads the program's output in the background from now on, so that long output never
  // blocks the program; Output() takes what came so far.
  void StartReading();
  std::string Output();
  // Waits (at most 20 seconds) until the output holds `text`; what came stays in Output().
  bool WaitForOutput(const std::string& text);

 private:
  int master_ = -1;
  int slave_ = -1;
  int stop_[2] = {-1, -1};
  std::thread reader_;
  std::mutex mutex_;
  std::string output_;
};

}  // namespace ruk::host::terminal::testing
