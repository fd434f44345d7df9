// A clamd that stops answering costs bounded waits, and once in a scan pass.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/scan/scan_support.h"
#include "tools/scanner/scan_run.h"

namespace ruk::testing::scan {
namespace {

// A daemon on a socket of its own that never answers a scan; with `answers_version` it
// answers VERSION in a session first, as a clamd does.
class StalledClamd {
 public:
  StalledClamd(const std::string& path, bool answers_version) : answers_version_(answers_version) {
    listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listen_fd_, 8) != 0) {
      throw std::runtime_error("cannot listen at " + path);
    }
    thread_ = std::thread([this] { Serve(); });
  }
  ~StalledClamd() {
    stop_ = true;
    thread_.join();
    for (int fd : clients_) close(fd);
    close(listen_fd_);
  }
  int Connections() const { return connections_; }

 private:
  void Serve() {
    while (!stop_) {
      std::vector<pollfd> watched = {{listen_fd_, POLLIN, 0}};
      for (int fd : clients_) watched.push_back({fd, POLLIN, 0});
      if (poll(watched.data(), watched.size(), 20) <= 0) continue;
      if (watched[0].revents & POLLIN) {
        clients_.push_back(accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC));
        ++connections_;
      }
      for (std::size_t i = 1; i < watched.size(); ++i) {
        if ((watched[i].revents & POLLIN) == 0) continue;
        char buffer[256];
        const ssize_t got = recv(watched[i].fd, buffer, sizeof buffer, 0);
        const std::string text(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
        if (answers_version_ && text.find("zVERSION") != std::string::npos) {
          send(watched[i].fd, "1: ClamAV 0.0\0", 14, MSG_NOSIGNAL);
        }
      }
    }
  }
  bool answers_version_;
  int listen_fd_ = -1;
  std::vector<int> clients_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// Two SCAN runs of `dir` with one setup, as two lines of a scan pass run them: each finds
// the test file; their lines, continuations joined.
std::array<std::string, 2> TwoRuns(const TempDir& dir, const tools::scanner::ScanSetup& setup) {
  std::array<std::string, 2> outs;
  for (std::string& out : outs) {
    std::ostringstream lines;
    EXPECT_EQ(tools::scanner::RunScan({dir.Path(), "/NOPAUSE", "/NOMEM"}, setup, lines), 1)
        << lines.str();
    out = Joined(lines.str());
    EXPECT_NE(out.find("Infected: virus.com"), std::string::npos) << out;
  }
  return outs;
}

struct StallCase {
  const char* what;
  bool answers_version;
};

TEST(StalledClamd, IsWaitedForOnceAPassThenPassedOver) {
  const StallCase cases[] = {{"never answers VERSION", false},
                             {"answers VERSION, never a scan", true}};
  for (const StallCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir sockets, pass, dir;
    ASSERT_EQ(chmod(pass.Path().c_str(), 0700), 0);
    WriteFile(dir / "clean.com", "clean");
    WriteFile(dir / "virus.com", kEicar);
    StalledClamd clamd(sockets / "clamd.sock", c.answers_version);
    tools::scanner::ScanSetup setup;
    setup.sources.clamd_socket = sockets / "clamd.sock";
    setup.sources.service_socket = pass / "scan.sock";  // the pass's; nothing serves there
    setup.sources.databases = {{RUK_TEST_DATABASE, true}};
    setup.sources.deadlines.version_ms = 200;
    setup.sources.deadlines.answer_ms = 300;
    const std::array<std::string, 2> outs = TwoRuns(dir, setup);
    for (const std::string& out : outs) {
      EXPECT_NE(out.find("Files scanned: 2   Infected: 1   Not scanned: 0"), std::string::npos)
          << out;
    }
    EXPECT_EQ(clamd.Connections(), 1) << "the second run does not ask again";
    EXPECT_EQ(outs[0].find("Not using the clamd"), std::string::npos) << outs[0];
    EXPECT_NE(outs[1].find("Not using the clamd at " + sockets / "clamd.sock" +
                           ": it stopped answering earlier in this scan pass"),
              std::string::npos)
        << outs[1];
    if (c.answers_version) {
      EXPECT_NE(outs[0].find("clamd stopped answering (no answer in 300 ms)"), std::string::npos)
          << outs[0];
    }
  }
}

// The pass's own service stalled (it never answers its first question): waited for once,
// then the runs after it load their signatures without asking it.
TEST(StalledService, IsWaitedForOnceAPassThenPassedOver) {
  TempDir pass, dir;
  ASSERT_EQ(chmod(pass.Path().c_str(), 0700), 0);
  WriteFile(dir / "virus.com", kEicar);
  StalledClamd service(pass / "scan.sock", false);
  tools::scanner::ScanSetup setup;
  setup.sources.service_socket = pass / "scan.sock";
  setup.sources.databases = {{RUK_TEST_DATABASE, true}};
  setup.sources.deadlines.service_ready_ms = 200;
  const std::array<std::string, 2> outs = TwoRuns(dir, setup);
  EXPECT_EQ(service.Connections(), 1);
  EXPECT_NE(outs[0].find("The scanning service is not available (no answer in 200 ms)"),
            std::string::npos)
      << outs[0];
  EXPECT_NE(outs[1].find("(it stopped answering earlier in this scan pass)"), std::string::npos)
      << outs[1];
}

// Outside a pass (SCAN started by hand) there is nowhere to keep the mark: each run waits
// once, as before.
TEST(StalledClamd, WithoutAPassEachRunAsksAgain) {
  TempDir sockets, dir;
  WriteFile(dir / "virus.com", kEicar);
  StalledClamd clamd(sockets / "clamd.sock", true);
  tools::scanner::ScanSetup setup;
  setup.sources.clamd_socket = sockets / "clamd.sock";
  setup.sources.databases = {{RUK_TEST_DATABASE, true}};
  setup.sources.deadlines.answer_ms = 300;
  TwoRuns(dir, setup);
  EXPECT_EQ(clamd.Connections(), 2);
}

}  // namespace
}  // namespace ruk::testing::scan
