// The scanning service RUK keeps during a scan pass never outlives the pass, nor RUK
// however RUK ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/process.h"
#include "tests/e2e/tmux_session.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_daemon.h"

namespace ruk::e2e {
namespace {

namespace fs = std::filesystem;

// Runs RUK in a tmux session with the scan on and watches, through /proc, the scanning service it
// starts. FindService ties a service to its RUK by pid; the fixture keeps the result in `seen`,
// from which ExpectAllGone checks that the process and its directory have disappeared. The
// fixture's tests let the pass finish, or end RUK by signals and by closing its window. The last
// test works without the fixture: it names a fake service in the environment, keeps RUK's own from
// starting and expects the fake to get no connection.
struct ServiceSeen {
  int pid = 0;
  std::string directory;
};

// The kernel ends each argument with a NUL, so splitting there keeps arguments with spaces whole.
// An entry that is no process, or a process already gone, gives an empty list.
std::vector<std::string> CommandLine(const fs::path& proc) {
  std::ifstream in(proc / "cmdline", std::ios::binary);
  std::vector<std::string> words;
  for (std::string word; std::getline(in, word, '\0');) words.push_back(word);
  return words;
}

// The service started by the RUK of `ruk_pid`: its command line names that process.
std::optional<ServiceSeen> FindService(int ruk_pid) {
  // With the error code, a /proc that cannot be opened gives an empty loop and so nullopt, not an
  // exception.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::vector<std::string> words = CommandLine(entry.path());
    // The size is tested first, as words[0] and words[3] may be read only when they exist.
    // Comparing the pid passes over the service of another RUK running at the same time.
    if (words.size() == 4 && words[0].ends_with("/ruk-scan-service") &&
        words[3] == std::to_string(ruk_pid)) {
      return ServiceSeen{std::atoi(entry.path().filename().c_str()), words[1]};
    }
  }
  return std::nullopt;
}

// A zombie counts as gone: it runs nothing, but keeps its /proc entry until its parent reaps it.
bool Gone(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  // The process name stands in parentheses and may itself hold spaces or a ')', so the last one is
  // taken. In "812 (a) b) Z 1" the state Z is two characters after it.
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

template <typename Condition>
bool Within(std::chrono::seconds limit, Condition condition) {
  return testing::Eventually(condition, limit, std::chrono::milliseconds(20));
}

// An archive holding the test file, in RUK's directory.
int MakeEicarZip(const TmuxSession& session, const char* name) {
  const std::string eicar = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
  const std::string script =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    z.writestr('EICAR.COM', sys.argv[2])\n";
  // The test file's text goes in as an argument, so its backslash needs no escaping in the Python
  // source.
  return RunProcess({"python3", "-c", script, (session.WorkDirectory() / name).string(), eicar});
}

// A skip or a fatal failure in SetUp keeps the test body from running, so each body may rely on
// `seen` holding a service.
class ScanService : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    session.WriteSettings({"No", "", "Yes", "No", "No", "No", "No"});
    for (const char* name : {"A.ZIP", "B.ZIP"}) ASSERT_EQ(MakeEicarZip(session, name), 0);
    session.StartRuk();
    session.WaitForText(22, 11, "Awaiting Command");
    session.Type("1");
    ASSERT_TRUE(Within(std::chrono::seconds(20), [&] {
      seen = FindService(session.Pid());
      return seen.has_value();
    })) << "no service was started";
    // lstat looks at the name itself: a symbolic link put there would show its own mode, not its
    // target's.
    struct stat info {};
    ASSERT_EQ(lstat(seen->directory.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
  }
  void ExpectAllGone() {
    EXPECT_TRUE(Within(std::chrono::seconds(10), [&] { return Gone(seen->pid); }));
    EXPECT_TRUE(Within(std::chrono::seconds(10), [&] { return !fs::exists(seen->directory); }))
        << seen->directory;
  }
  TmuxSession session;
  std::optional<ServiceSeen> seen;
};

TEST_F(ScanService, EndsWithThePass) {
  const Screen log = session.WaitFor(
      [](const Screen& s) {
        for (int row = 1; row <= 25; ++row) {
          if (s.Row(row).find("Virus SCAN completed!") != std::string::npos) return true;
        }
        return false;
      },
      std::chrono::seconds(60));
  EXPECT_NE(log.Picture().find("Infected: EICAR.COM"), std::string::npos) << log.Picture();
  // The log's prompt is the pass's last step.
  session.Type("x");
  // Checked while RUK still runs, so it is the end of the pass, not RUK's exit, that must have
  // ended the service.
  ExpectAllGone();
  EXPECT_FALSE(Gone(session.Pid())) << "RUK itself goes on";
  session.Type("x");
  EXPECT_EQ(session.WaitForExit(), 0) << session.Stderr();
}

struct Ending {
  const char* how;
  int signal_number;  // 0: the terminal is closed
};

TEST_F(ScanService, EndsWithRukHoweverRukEnds) {
  // One way each run: the fixture starts a fresh RUK for the next.
  const Ending endings[] = {
      {"SIGKILL", SIGKILL}, {"SIGTERM", SIGTERM}, {"a crash", SIGSEGV}, {"a closed terminal", 0}};
  // Round 0 ends the RUK that SetUp started, in window "main"; rounds 1 to 3 start their own in
  // "run1" to "run3".
  for (std::size_t i = 0; i < std::size(endings); ++i) {
    const Ending& ending = endings[i];
    SCOPED_TRACE(ending.how);
    if (i > 0) {
      session.StartRuk("run" + std::to_string(i));
      session.WaitForText(22, 11, "Awaiting Command", "run" + std::to_string(i));
      session.Type("1", "run" + std::to_string(i));
      const int ruk = session.Pid("run" + std::to_string(i));
      ASSERT_TRUE(Within(std::chrono::seconds(20), [&] {
        // `seen` still holds the service of the round before, already gone; left unreplaced, it
        // would let ExpectAllGone pass at once.
        seen = FindService(ruk);
        return seen.has_value();
      }));
    }
    const std::string window = i == 0 ? "main" : "run" + std::to_string(i);
    const int ruk = session.Pid(window);
    if (ending.signal_number != 0) {
      kill(ruk, ending.signal_number);
    } else {
      session.CloseWindow(window);
    }
    EXPECT_TRUE(Within(std::chrono::seconds(10), [&] { return Gone(ruk); }));
    ExpectAllGone();
  }
}

// A listener of this user's that passes every file, named in RUK's own environment while
// RUK's service cannot start (no temporary directory): it is never asked, the log says
// once why the service is missing, and SCAN loads the signatures itself.
TEST(InheritedScanService, IsNeverTrusted) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession session;
  session.WriteSettings({"No", "", "Yes", "No", "No", "No", "No"});
  ASSERT_EQ(MakeEicarZip(session, "A.ZIP"), 0);
  const std::string impostor_socket = (session.MakeDirectory("impostor") / "scan.sock").string();
  testing::FakeDaemon impostor(impostor_socket, [](testing::FakeDaemon::Connection& connection) {
    unsigned request = 0;
    while (const std::optional<std::string> command = connection.Command()) {
      // Opening the session gets no answer and no number, so the command after it is request 1.
      if (*command == "zIDSESSION") continue;
      ++request;
      std::string answer = testing::SessionPrefix(request);
      if (*command == "zVERSION") {
        answer += "RUK scanning service\nSignatures: the impostor's, 1 signature";
      } else if (*command == "zFILDES" && connection.TakeDescriptor()) {
        // Had RUK asked here, the test file would have been reported as OK.
        answer += "fd[9]: OK";
      } else {
        return;
      }
      if (!connection.Send(answer + std::string(1, '\0'))) return;
    }
  });
  // Only "gone" is made, not "tmp" in it, so creating a directory there fails with the "No such
  // file or directory" expected below.
  const std::string missing = (session.MakeDirectory("gone") / "tmp").string();
  // The test signature from a short path, so that the log's lines before the scan's own fit
  // on the screen wherever the clone sits.
  const fs::path database = session.MakeDirectory("db") / "ruk-eicar.ndb";
  fs::copy_file(RUK_TEST_DATABASE, database);
  // Set before the terminal server starts, so that RUK inherits them.
  setenv("TMPDIR", missing.c_str(), 1);
  setenv("RUK_SCAN_SERVICE", impostor_socket.c_str(), 1);
  setenv("RUK_SCAN_DATABASE", database.c_str(), 1);
  // The destructor clears the variables however the test is left, so that later tests in this
  // process do not inherit them.
  struct Unset {
    ~Unset() {
      unsetenv("TMPDIR");
      unsetenv("RUK_SCAN_SERVICE");
      unsetenv("RUK_SCAN_DATABASE");
    }
  } unset;
  session.StartRuk();
  session.WaitForText(22, 11, "Awaiting Command");
  session.Type("1");
  const Screen log = session.WaitFor(
      [](const Screen& s) {
        return s.Picture().find("Virus SCAN completed!") != std::string::npos;
      },
      std::chrono::seconds(60));
  std::string picture = log.Picture();
  EXPECT_NE(picture.find("Infected: EICAR.COM"), std::string::npos) << picture;
  EXPECT_EQ(impostor.Connections(), 0) << picture;
  const std::string said = "The scanning service could not start (cannot make its directory in " +
                           missing + ": No such file or directory)";
  // The message is longer than a row of 80 columns and wraps; without the line breaks it can be
  // found as one string.
  for (std::size_t at; (at = picture.find('\n')) != std::string::npos;) picture.erase(at, 1);
  const std::size_t first = picture.find(said);
  EXPECT_NE(first, std::string::npos) << log.Picture();
  // If the message was not found, first + 1 wraps round to 0 and this search finds nothing either,
  // so only the check above fails.
  EXPECT_EQ(picture.find(said, first + 1), std::string::npos) << "said once\n" << log.Picture();
  session.Type("x");
  const Screen summary = session.WaitFor(
      [](const Screen& s) { return s.Text(22, 10, 31) == " 1 files processed, 1 infected!"; });
  EXPECT_EQ(summary.Text(22, 10, 31), " 1 files processed, 1 infected!") << summary.Picture();
}

}  // namespace
}  // namespace ruk::e2e
