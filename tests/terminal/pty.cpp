/*
 * Opens a pseudo-terminal pair, types on its master side and can collect what is written to the
 * slave side. Once started, a reader thread appends to output_, which Output() and WaitForOutput()
 * share with it under mutex_. A pipe tells that thread to stop.
 */
#include "pty.h"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "tests/support/eventually.h"

namespace ruk::host::terminal::testing {

Pty::Pty(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
    throw std::runtime_error("cannot open a pseudo-terminal");
}

Pty::~Pty() {
  // The byte wakes the reader out of its endless poll, and the join comes before the closes, so
  // that the thread never polls a descriptor already closed.
  if (reader_.joinable()) {
    const char byte = 0;
    static_cast<void>(write(stop_[1], &byte, 1));
    reader_.join();
    close(stop_[0]);
    close(stop_[1]);
  }
  close(slave_);
  close(master_);
}

void Pty::Type(const std::string& bytes) const {
  if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("cannot type on the pseudo-terminal");
}

void Pty::StartReading() {
  if (pipe(stop_) != 0) throw std::runtime_error("cannot make a pipe");
  reader_ = std::thread([this] {
    for (;;) {
      pollfd fds[2] = {{master_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents != 0) return;
      char buffer[4096];
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) return;
      std::lock_guard lock(mutex_);
      output_.append(buffer, static_cast<std::size_t>(got));
    }
  });
}

std::string Pty::Output() {
  std::lock_guard lock(mutex_);
  std::string output;
  output.swap(output_);
  return output;
}

// Searches all output not yet taken, so text split between two reads is found, but text that
// Output() already took is not.
bool Pty::WaitForOutput(const std::string& text) {
  return ruk::testing::Eventually(
      [&] {
        std::lock_guard lock(mutex_);
        return output_.find(text) != std::string::npos;
      },
      std::chrono::seconds(20), std::chrono::milliseconds(2));
}

}  // namespace ruk::host::terminal::testing
