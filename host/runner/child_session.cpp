#include "host/runner/child_session.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

#include "host/running_child.h"

namespace ruk::host::runner {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes held for a child that does not read its input: beyond this, answers are dropped
// rather than the program blocking on a child that never reads them.
constexpr std::size_t kMaxPending = 64 * 1024;
// Output taken in one turn, so that keys and the child's end are looked at during floods.
constexpr std::size_t kReadPerTurn = 256 * 1024;

int Milliseconds(Clock::duration d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return ms < 0 ? 0 : static_cast<int>(ms);
}

class Session {
 public:
  Session(PtyChild& child, ChildScreen& screen, ChildSurface& surface, KeyQueue& keys,
          KeyRouting routing, SessionTiming timing)
      : child_(child),
        screen_(screen),
        surface_(surface),
        keys_(keys),
        routing_(routing),
        timing_(timing),
        keys_before_(keys.Queued()) {
    screen_.SetSender([this](std::string_view bytes) { Send(bytes); });
    pidfd_ = base::UniqueFd(static_cast<int>(syscall(SYS_pidfd_open, child_.pid, 0)));
    running_child::Started(child_.pid, child_.master.Get());
  }
  ~Session() {
    running_child::Ended();
    screen_.SetSender(nullptr);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  int Run() {
    surface_.PresentCursorShown();
    while (!exited_) Turn();
    running_child::Ended();
    Drain();
    child_.master.Reset();
    screen_.Finish();
    surface_.PresentCursorShown();
    return status_;
  }

 private:
  // The descriptors one turn waits on, and the slot of each (-1: not waited on).
  struct Waits {
    std::array<pollfd, 4> fds{};
    nfds_t count = 0;
    int master = -1, keys = -1, pid = -1, redraw = -1;

    int Add(int fd, short events) {
      fds[count] = {fd, events, 0};
      return static_cast<int>(count++);
    }
    short Events(int slot) const {
      return slot < 0 ? short{0} : fds[static_cast<std::size_t>(slot)].revents;
    }
  };

  void Turn() {
    Waits waits = WhatToWaitOn();
    const int ready = poll(waits.fds.data(), waits.count, Timeout());
    if (ready == 0 && unshown_) {
      surface_.PresentCursorShown();
      unshown_ = false;
    }
    if (ready > 0) Serve(waits);
    RouteKeys();
    if (waits.pid < 0 || ready < 0 || (ready > 0 && waits.Events(waits.pid) != 0)) Reap();
  }

  Waits WhatToWaitOn() const {
    Waits waits;
    if (!master_closed_) {
      waits.master = waits.Add(child_.master.Get(),
                               static_cast<short>(POLLIN | (pending_.empty() ? 0 : POLLOUT)));
    }
    if (const int key_fd = keyboard_gone_ ? -1 : keys_.InputDescriptor(); key_fd >= 0) {
      waits.keys = waits.Add(key_fd, POLLIN);
    }
    if (pidfd_.Valid()) waits.pid = waits.Add(pidfd_.Get(), POLLIN);
    // A resize or a continue shows the screen again at once, even while the child is idle.
    if (const int redraw_fd = keys_.RedrawDescriptor(); redraw_fd >= 0) {
      waits.redraw = waits.Add(redraw_fd, POLLIN);
    }
    return waits;
  }

  int Timeout() const {
    int timeout = -1;
    auto shorten = [&timeout](int ms) { timeout = timeout < 0 ? ms : std::min(timeout, ms); };
    if (unshown_) shorten(static_cast<int>(timing_.present.count()));
    if (!pidfd_.Valid()) shorten(20);  // no process descriptor: look at the child now and then
    return timeout;
  }

  // What the turn's poll found ready.
  void Serve(const Waits& waits) {
    const short master = waits.Events(waits.master);
    if (master & (POLLIN | POLLHUP | POLLERR)) ReadOutput();
    if ((master & POLLOUT) && !master_closed_) WritePending();
    const short keys = waits.Events(waits.keys);
    if (keys != 0) keys_.ReadAvailable();
    // A keyboard that hung up stays readable for ever: no longer waited on.
    if (keys & (POLLHUP | POLLERR | POLLNVAL)) keyboard_gone_ = true;
    if (waits.Events(waits.redraw) != 0 && keys == 0) keys_.ReadAvailable();
  }

  void Reap() {
    int status = 0;
    const pid_t done = waitpid(child_.pid, &status, WNOHANG);
    if (done == child_.pid || (done < 0 && errno == ECHILD)) {
      exited_ = true;
      status_ = status;
    }
  }

  void ReadOutput() {
    std::array<char, 64 * 1024> buffer;
    std::size_t taken = 0;
    while (taken < kReadPerTurn) {
      const ssize_t n = read(child_.master.Get(), buffer.data(), buffer.size());
      if (n > 0) {
        screen_.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        taken += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // EOF or EIO: no process holds the terminal any more.
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) master_closed_ = true;
      break;
    }
    if (screen_.TakeChanged()) {
      surface_.MaybePresent();
      unshown_ = true;
    }
  }

  void Send(std::string_view bytes) {
    if (master_closed_ || pending_.size() + bytes.size() > kMaxPending) return;
    pending_.append(bytes);
    WritePending();
  }

  void WritePending() {
    while (!pending_.empty()) {
      const ssize_t n = write(child_.master.Get(), pending_.data(), pending_.size());
      if (n > 0) {
        pending_.erase(0, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) pending_.clear();
      break;
    }
  }

  void RouteKeys() {
    if (routing_ == KeyRouting::kInterruptOnly) {
      while (keys_.TakeFirst("\x03", keys_before_)) Interrupt();
      return;
    }
    for (;;) {
      const std::string key = keys_.TakeKeyAt(keys_before_);
      if (key.empty()) break;
      screen_.SendKey(key);
    }
  }

  // Ctrl+C as the terminal's interrupt: SIGINT to its foreground job while the child's
  // terminal has signals on (sent directly, so that it works even when the child's input
  // is full), else the byte itself, for a program that reads it.
  void Interrupt() {
    if (master_closed_) return;
    termios modes{};
    if (tcgetattr(child_.master.Get(), &modes) == 0 && (modes.c_lflag & ISIG)) {
      pid_t group = tcgetpgrp(child_.master.Get());
      if (group <= 0) group = child_.pid;
      kill(-group, SIGINT);
      return;
    }
    Send("\x03");
  }

  void Drain() {
    const auto deadline = Clock::now() + timing_.drain;
    while (!master_closed_) {
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) break;
      pollfd fd{child_.master.Get(), POLLIN, 0};
      const int wait = std::min(Milliseconds(left), static_cast<int>(timing_.quiet.count()));
      const int ready = poll(&fd, 1, wait);
      if (ready == 0) break;
      if (ready < 0) {
        if (errno == EINTR) continue;
        break;
      }
      ReadOutput();
    }
  }

  PtyChild& child_;
  ChildScreen& screen_;
  ChildSurface& surface_;
  KeyQueue& keys_;
  KeyRouting routing_;
  SessionTiming timing_;
  std::size_t keys_before_;
  base::UniqueFd pidfd_;
  std::string pending_;
  bool master_closed_ = false;
  bool keyboard_gone_ = false;
  bool unshown_ = false;
  bool exited_ = false;
  int status_ = 0;
};

}  // namespace

int RunSession(PtyChild& child, ChildScreen& screen, ChildSurface& surface, KeyQueue& keys,
               KeyRouting routing, SessionTiming timing) {
  Session session(child, screen, surface, keys, routing, timing);
  return session.Run();
}

int ExitStatus(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return 1;
}

}  // namespace ruk::host::runner
