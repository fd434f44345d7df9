// Daemons that answer out of turn or without end: the file is never clean, SCAN never hangs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "tests/scan/scan_support.h"
#include "tests/support/fake_daemon.h"
#include "tools/scanner/daemon_answers.h"
#include "tools/scanner/scan_run.h"

namespace ruk::testing::scan {
namespace {

using Connection = FakeDaemon::Connection;
using Answer = std::function<void(Connection&, unsigned request)>;

enum class Kind { kRemote, kClamd, kService };

const char* VersionLine(Kind kind) {
  return kind == Kind::kService ? "RUK scanning service\nSignatures: fake, 1 signature"
                                : "ClamAV 0.0 fake";
}

// A session: VERSION answered with `after_version` sent straight after it, each file
// answered by `on_file`, which takes the file's stream or descriptor itself.
FakeDaemon::Script Session(Kind kind, std::string after_version, Answer on_file) {
  return [=](Connection& connection) {
    unsigned request = 0;
    while (const std::optional<std::string> command = connection.Command()) {
      if (*command == "zIDSESSION") continue;
      if (*command != "zVERSION" && *command != "zINSTREAM" && *command != "zFILDES") return;
      ++request;
      if (*command != "zVERSION") {
        on_file(connection, request);
        continue;
      }
      const std::string answer = SessionPrefix(request) + VersionLine(kind) + std::string(1, '\0');
      if (!connection.Send(answer + after_version)) return;
    }
  };
}

// The file's bytes or descriptor taken, as the daemon of `kind` takes them.
bool TakeFile(Kind kind, Connection& connection) {
  return kind == Kind::kRemote ? connection.SkipStream() : connection.TakeDescriptor();
}

std::string Verdict(Kind kind, unsigned request, const std::string& verdict) {
  return SessionPrefix(request) + (kind == Kind::kRemote ? "stream: " : "fd[9]: ") + verdict +
         std::string(1, '\0');
}

struct HostileCase {
  const char* what;
  Kind kind;
  // What the daemon sends after its version answer, and how it answers a file.
  std::function<std::string()> after_version;
  Answer on_file;
  const char* why;  // the reason the file is not fully scanned
};

const std::string kLongerThanAnyAnswer =
    "gave an answer longer than " + std::to_string(tools::scanner::kMaxAnswerBytes / 1024) + " KB";

std::vector<HostileCase> Cases() {
  const auto nothing = [] { return std::string(); };
  // The verdict of the request after VERSION, before that request is made.
  const auto answered_ahead = [](Kind kind) { return [kind] { return Verdict(kind, 2, "OK"); }; };
  const auto in_turn = [](Kind kind) {
    return [kind](Connection& connection, unsigned request) {
      if (TakeFile(kind, connection)) connection.Send(Verdict(kind, request, "OK"));
    };
  };
  // A signature name that never ends; or, `bare`, bytes that are not even an answer.
  const auto without_end = [](Kind kind, bool bare = false) {
    return [kind, bare](Connection& connection, unsigned request) {
      if (!TakeFile(kind, connection)) return;
      std::string start = Verdict(kind, request, "Name");
      start.pop_back();
      if (bare || connection.Send(start)) connection.Flood(1 << 20);
    };
  };
  return {
      {"a stream answered OK as soon as it starts", Kind::kRemote, nothing,
       [](Connection& connection, unsigned request) {
         connection.Send(Verdict(Kind::kRemote, request, "OK"));
         connection.SkipStream();
       },
       "clamd answered before the end of the file was sent"},
      {"a remote daemon answering a file before it is sent", Kind::kRemote,
       answered_ahead(Kind::kRemote), in_turn(Kind::kRemote),
       "clamd answered before the file was sent"},
      {"a local daemon answering a file before it is sent", Kind::kClamd,
       answered_ahead(Kind::kClamd), in_turn(Kind::kClamd),
       "clamd answered before the file was sent"},
      {"the service answering a file before it is sent", Kind::kService,
       answered_ahead(Kind::kService), in_turn(Kind::kService),
       "the scanning service answered before the file was sent"},
      {"a remote daemon's answer without end", Kind::kRemote, nothing, without_end(Kind::kRemote),
       "clamd "},
      {"a remote daemon's bytes without end", Kind::kRemote, nothing,
       without_end(Kind::kRemote, true), "clamd "},
      {"a local daemon's answer without end", Kind::kClamd, nothing, without_end(Kind::kClamd),
       "clamd "},
      {"the service's answer without end", Kind::kService, nothing, without_end(Kind::kService),
       "the scanning service "},
  };
}

TEST(HostileDaemon, AnAnswerOutOfTurnOrWithoutEndLeavesTheFileNotFullyScanned) {
  for (const HostileCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    TempDir sockets, dir;
    // The test file at the start of a file of many stream chunks, more than the
    // connection's buffers hold before the daemon reads on: an early "OK" would pass it.
    WriteFile(dir / "virus.com", kEicar);
    ASSERT_EQ(truncate((dir / "virus.com").c_str(), 24 << 20), 0);
    const FakeDaemon::Script script = Session(c.kind, c.after_version(), c.on_file);
    std::unique_ptr<FakeDaemon> daemon =
        c.kind == Kind::kRemote ? std::make_unique<FakeDaemon>(script)
                                : std::make_unique<FakeDaemon>(sockets / "daemon.sock", script);
    tools::scanner::ScanSetup setup;
    if (c.kind == Kind::kService) {
      setup.sources.service_socket = daemon->Address();
    } else {
      setup.sources.clamd_socket = daemon->Address();
    }
    // Loaded only should the daemon be given up: then the file is found here.
    setup.sources.databases = {{TestDatabase(), true}};
    setup.sources.deadlines.answer_ms = 20000;
    std::ostringstream lines;
    const int status = tools::scanner::RunScan({dir.Path(), "/NOPAUSE", "/NOMEM"}, setup, lines);
    const std::string out = Joined(lines.str());
    EXPECT_EQ(status, 2) << out;
    const std::string detail = std::string(c.why).ends_with(" ")
                                   ? std::string(c.why) + kLongerThanAnyAnswer
                                   : std::string(c.why);
    EXPECT_NE(out.find("Not fully scanned: virus.com -- " + detail), std::string::npos) << out;
    EXPECT_NE(out.find("Files scanned: 0   Infected: 0   Not scanned: 1"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("xxxxxxxx"), std::string::npos) << "no answer is printed whole";
  }
}

// A remote daemon that takes no more of a stream once it has begun: the send waits one
// deadline, then the daemon is given up as stalled and the file is scanned here.
TEST(HostileDaemon, ADaemonThatStopsReadingAStreamCostsOneDeadline) {
  TempDir dir;
  WriteFile(dir / "virus.com", kEicar);
  // Longer than the connection's buffers hold.
  ASSERT_EQ(truncate((dir / "virus.com").c_str(), 32 << 20), 0);
  FakeDaemon daemon(
      Session(Kind::kRemote, "", [](Connection& connection, unsigned) { connection.Idle(20000); }));
  tools::scanner::ScanSetup setup;
  setup.sources.clamd_socket = daemon.Address();
  setup.sources.databases = {{TestDatabase(), true}};
  setup.sources.deadlines.answer_ms = 300;
  std::ostringstream lines;
  EXPECT_EQ(tools::scanner::RunScan({dir.Path(), "/NOPAUSE", "/NOMEM"}, setup, lines), 1);
  const std::string out = Joined(lines.str());
  EXPECT_NE(out.find("clamd stopped answering (it took nothing more of what was sent in time)"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Infected: virus.com"), std::string::npos) << out;
}

}  // namespace
}  // namespace ruk::testing::scan
