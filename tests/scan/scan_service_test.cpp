// The scanning service of a scan pass, started as RUK starts it, with SCAN run against it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <zip.h>

#include "host/scanservice/service_process.h"
#include "tests/scan/scan_support.h"
#include "tests/support/eventually.h"
#include "tools/scanner/scan_run.h"

namespace ruk::testing::scan {
namespace {

using Names = std::set<std::string>;

// Whether process `pid` has ended (gone, or a zombie nobody has reaped yet).
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  // No readable line under /proc means that the process is gone.
  if (!std::getline(stat, text)) return true;
  // The program's name stands in parentheses and may hold a ')' itself, so the last one counts,
  // and the state letter is two places after it. In "42 (a) b) Z" that is place 8, and place 10
  // holds the Z of a zombie.
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// Polls, since kill returns before the process has ended.
bool EndsWithin(pid_t pid, std::chrono::seconds limit) {
  return testing::Eventually([pid] { return Ended(pid); }, limit);
}

// The report with its headings' date and time taken out.
std::string WithoutTimes(const std::string& report) {
  // Takes "=== SCAN 1-2-3 4:05:06 /x" to "=== SCAN (time) /x"; all other text stays, so reports
  // are still compared byte for byte.
  static const std::regex kTime("=== SCAN [0-9-]+ [0-9:]+ ");
  return std::regex_replace(report, kTime, "=== SCAN (time) ");
}

// The scanner is never given the password, so callers expect such a file among those not fully
// scanned. A failed ASSERT leaves only this function, and the calling test goes on.
void WriteEncryptedZip(const std::string& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  // libzip borrows these bytes and reads them in zip_close, so they must live until then; the 0
  // passed below keeps it from freeing them.
  static const std::string bytes = "secret bytes";
  zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
  const zip_int64_t index = zip_file_add(archive, "inner.txt", source, 0);
  ASSERT_GE(index, 0);
  ASSERT_EQ(zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE,
                                    "password"),
            0);
  ASSERT_EQ(zip_close(archive), 0);
}

// The service started as RUK starts it, over RUK's own test database; nothing else is a
// source of signatures for it.
class Service : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before Start, so that the service process inherits it.
    setenv("RUK_SCAN_DATABASE", RUK_TEST_DATABASE, 1);
    setenv("RUK_CLAMD_SOCKET", "", 1);
    base::Result<std::string> started = service_.Start();
    ASSERT_TRUE(started.ok()) << started.failure().words;
    address_ = *started;
    ASSERT_FALSE(address_.empty());
    ASSERT_GT(service_.Pid(), 0);
  }
  void TearDown() override {
    // Runs even when SetUp failed, after tests that killed the service and after one that has
    // already called Stop, so Stop has to bear all of these.
    service_.Stop();
    unsetenv("RUK_SCAN_DATABASE");
    unsetenv("RUK_CLAMD_SOCKET");
  }
  // SCAN through the service; its own database names nothing, so what it finds, the
  // service found.
  ScanResult ThroughService(const std::vector<std::string>& args,
                            const std::string& own_database = "/nonexistent/none") {
    return RunScanTool(args, {{"RUK_SCAN_SERVICE", address_}, {"RUK_SCAN_DATABASE", own_database}});
  }

  host::scanservice::ServiceProcess service_{SCAN_SERVICE_TOOL};
  std::string address_;
  TempDir dir_;
};

TEST_F(Service, LinesAndReportSectionsAreThoseOfScanOnItsOwn) {
  WriteFile(dir_ / "clean.txt", "nothing here");
  WriteFile(dir_ / "virus.com", kEicar);
  WriteZip(dir_ / "packed.zip", {{"a/virus.doc", kEicar}});
  WriteEncryptedZip(dir_ / "locked.zip");
  std::string inner = dir_ / "level.zip";
  WriteZip(inner, {{"virus.com", kEicar}});
  for (int level = 0; level < 20; ++level) {
    // Read whole before WriteZip replaces the file. Each round wraps the last archive in a new
    // one, so 20 rounds leave virus.com inside 21 archives, deep enough that the scan is expected
    // to stop short of it.
    const std::string bytes = ReadFile(inner);
    WriteZip(inner, {{"level.zip", bytes}});
  }
  rename(inner.c_str(), (dir_ / "nested.exe").c_str());
  symlink((dir_ / "virus.com").c_str(), (dir_ / "link.exe").c_str());
  // Kept out of the scanned directory, or the first run's report would be one more file for the
  // second run to find and the outputs would differ.
  TempDir reports;
  const std::vector<std::string> switches[] = {{"/NOPAUSE", "/A"}, {"/NOPAUSE", "/NOMEM"}};
  for (const auto& words : switches) {
    std::vector<std::string> here = {dir_.Path()}, there = {dir_.Path()};
    here.insert(here.end(), words.begin(), words.end());
    there.insert(there.end(), words.begin(), words.end());
    for (auto* args : {&here, &there}) {
      args->push_back("/REPORT");
      args->push_back(reports / (args == &here ? "here.rpt" : "there.rpt"));
    }
    const ScanResult alone = RunScanTool(here, {{"RUK_SCAN_DATABASE", RUK_TEST_DATABASE}});
    const ScanResult served = ThroughService(there);
    EXPECT_EQ(served.out, alone.out);
    EXPECT_EQ(served.status, alone.status);
    EXPECT_EQ(WithoutTimes(ReadFile(reports / "there.rpt")),
              WithoutTimes(ReadFile(reports / "here.rpt")));
  }
  const ScanResult all = ThroughService({dir_.Path(), "/NOPAUSE", "/A"});
  EXPECT_EQ(all.Named("Infected"), (Names{"packed.zip", "virus.com"})) << all.out;
  // clean.txt and link.exe belong in neither set; the link is not reported although it points at
  // virus.com.
  EXPECT_EQ(all.Named("Not fully scanned"), (Names{"locked.zip", "nested.exe"})) << all.out;
}

// A directory of more files than SCAN keeps in flight, two SCAN runs at once: the
// answers, finished in any order on the service's workers, each reach their own file.
TEST_F(Service, ManyFilesAtOnceEachAnswerReachesItsFile) {
  Names infected, incomplete;
  for (int i = 0; i < 90; ++i) {
    // Three digits throughout, f100 to f189, so order by name is order by number. The ending says
    // nothing of the content: f121.zip is the bare test file and f111.com an encrypted archive.
    const std::string name = "f" + std::to_string(100 + i) + (i % 3 == 0 ? ".zip" : ".com");
    // Tested before 11, so 0 and 77, multiples of both, count as infected. That makes 13 infected
    // files, 7 incomplete and 70 clean ones.
    if (i % 7 == 0) {
      WriteFile(dir_ / name, kEicar);
      infected.insert(name);
    } else if (i % 11 == 0) {
      WriteEncryptedZip(dir_ / name);
      incomplete.insert(name);
    } else {
      // Every clean file has its own length, from 103 bytes for i = 1 to 8639 for i = 89.
      WriteFile(dir_ / name, "clean " + std::string(static_cast<std::size_t>(i) * 97, 'x'));
    }
  }
  TempDir reports;
  const auto args = [&](const char* report) {
    return std::vector<std::string>{dir_.Path(), "/NOPAUSE", "/A", "/REPORT", reports / report};
  };
  const ScanResult alone =
      RunScanTool(args("here.rpt"), {{"RUK_SCAN_DATABASE", RUK_TEST_DATABASE}});
  ScanResult served[2];
  {
    // Each thread writes its own element and its own report, and the join comes before either is
    // read, so no lock is needed.
    std::thread second([&] { served[1] = ThroughService(args("second.rpt")); });
    served[0] = ThroughService(args("first.rpt"));
    second.join();
  }
  EXPECT_EQ(alone.Named("Infected"), infected) << alone.out;
  EXPECT_EQ(alone.Named("Not fully scanned"), incomplete) << alone.out;
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(served[run].out, alone.out) << "run " << run;
    EXPECT_EQ(served[run].status, alone.status) << "run " << run;
    EXPECT_EQ(WithoutTimes(ReadFile(reports / (run == 0 ? "first.rpt" : "second.rpt"))),
              WithoutTimes(ReadFile(reports / "here.rpt")))
        << "run " << run;
  }
}

TEST_F(Service, KilledAfterTwoDirectoriesTheRestAreScannedByScanItself) {
  TempDir dirs[3];
  for (TempDir& dir : dirs) {
    WriteFile(dir / "virus.com", kEicar);
    WriteFile(dir / "clean.com", "clean");
  }
  for (int i = 0; i < 2; ++i) {
    const ScanResult served = ThroughService({dirs[i].Path(), "/NOPAUSE", "/NOMEM"});
    EXPECT_EQ(served.Named("Infected"), Names{"virus.com"}) << served.out;
    EXPECT_FALSE(served.Has("loading the signatures here")) << served.out;
  }
  kill(service_.Pid(), SIGKILL);
  // Waited for, so that the next run cannot still reach the dying service.
  ASSERT_TRUE(EndsWithin(service_.Pid(), std::chrono::seconds(10)));
  const ScanResult fallback =
      ThroughService({dirs[2].Path(), "/NOPAUSE", "/NOMEM"}, RUK_TEST_DATABASE);
  // Status 1 is that of an ordinary run that found something: losing the service does not by
  // itself make the scan incomplete.
  EXPECT_EQ(fallback.status, 1) << fallback.out;
  EXPECT_TRUE(fallback.Has("The scanning service is not available (")) << fallback.out;
  EXPECT_TRUE(fallback.Has("loading the signatures here")) << fallback.out;
  EXPECT_EQ(fallback.Named("Infected"), Names{"virus.com"}) << fallback.out;
  // With nothing to load either, nothing is called clean.
  const ScanResult nothing = ThroughService({dirs[2].Path(), "/NOPAUSE", "/NOMEM"});
  EXPECT_EQ(nothing.status, 2) << nothing.out;
  EXPECT_TRUE(nothing.Has("Files scanned: 0")) << nothing.out;
}

TEST_F(Service, DyingInTheMiddleOfADirectoryLeavesTheRestToScanItself) {
  for (const char* name : {"a.com", "b.com", "c.com", "d.com"}) WriteFile(dir_ / name, kEicar);
  // SCAN runs inside the test process here, since before_file is a hook that a separate program
  // could not be given.
  tools::scanner::ScanSetup setup;
  setup.sources.service_socket = address_;
  setup.sources.databases = {{RUK_TEST_DATABASE, true}};
  const pid_t pid = service_.Pid();
  setup.before_file = [pid](std::size_t index) {
    if (index == 2) {
      kill(pid, SIGKILL);
      // Waiting here makes the file at index 2 meet a service that is already dead, instead of
      // racing the signal.
      EndsWithin(pid, std::chrono::seconds(10));
    }
  };
  std::ostringstream lines;
  EXPECT_EQ(tools::scanner::RunScan({dir_.Path(), "/NOPAUSE", "/NOMEM"}, setup, lines), 1);
  const std::string out = lines.str();
  EXPECT_NE(out.find("The scanning service stopped answering ("), std::string::npos) << out;
  // Four in all means that no file was lost or counted twice when the work changed hands.
  EXPECT_NE(out.find("Files scanned: 4   Infected: 4   Not scanned: 0"), std::string::npos) << out;
}

TEST_F(Service, ItsDirectoryIsTheUsersAloneAndGoesWithIt) {
  const std::string directory = service_.Directory();
  struct stat info {};
  ASSERT_EQ(lstat(directory.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask takes in the set-id and sticky bits too, so the mode must be exactly 0700.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(info.st_uid, geteuid());
  EXPECT_EQ(address_, directory + "/scan.sock");
  const pid_t pid = service_.Pid();
  service_.Stop();
  // Asked once and not polled: Stop may return only when the process has ended.
  EXPECT_TRUE(Ended(pid));
  EXPECT_NE(lstat(directory.c_str(), &info), 0) << "the directory is removed";
}

// The owner ending in any way hangs the pipe up: a process holding a started service is
// killed outright, and the service ends and removes its directory.
TEST(ServiceOwner, KilledOwnerTakesTheServiceWithIt) {
  // The service is started by the child, so the test learns its pid and directory only through
  // this pipe.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t owner = fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    host::scanservice::ServiceProcess service(SCAN_SERVICE_TOOL);
    if (!service.Start()) _exit(1);
    const std::string said = std::to_string(service.Pid()) + " " + service.Directory() + "\n";
    if (write(report[1], said.data(), said.size()) < 0) _exit(1);
    // Keeps the owner alive with the service running. SIGKILL then ends it without any destructor
    // or Stop, leaving only the kernel's closing of its descriptors to tell the service.
    pause();
    _exit(0);
  }
  // With this copy open, the read below would wait forever should the owner exit without writing;
  // closed, it sees the end and the pid check fails.
  close(report[1]);
  std::string said;
  char c;
  while (read(report[0], &c, 1) == 1 && c != '\n') said += c;
  close(report[0]);
  std::istringstream words(said);
  pid_t service = -1;
  std::string directory;
  words >> service >> directory;
  ASSERT_GT(service, 0) << said;
  EXPECT_FALSE(Ended(service));
  kill(owner, SIGKILL);
  int status = 0;
  waitpid(owner, &status, 0);
  // The service is not this process's own child, so it cannot be waited for with waitpid and is
  // polled instead.
  EXPECT_TRUE(EndsWithin(service, std::chrono::seconds(10)));
  struct stat info {};
  EXPECT_TRUE(testing::Eventually([&] { return lstat(directory.c_str(), &info) != 0; },
                                  std::chrono::seconds(10)))
      << directory;
}

// The answer to VERSION on a fresh connection made as user `uid`; "" when none came.
std::string AskVersionAs(const std::string& socket_path, uid_t uid) {
  int answer[2];
  if (pipe(answer) != 0) return "";
  // A process that gives up root this way cannot take it back, so a child does it and passes the
  // answer through the pipe.
  const pid_t child = fork();
  if (child == 0) {
    close(answer[0]);
    // The group goes first, because once the user is changed the right to change the group is
    // lost.
    if (setgid(uid) != 0 || setuid(uid) != 0) _exit(1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket_path.data(), socket_path.size());
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) _exit(2);
    // Nine bytes are the eight characters and the literal's closing zero, which ends the command.
    if (write(fd, "zVERSION", 9) != 9) _exit(3);
    char buffer[512];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0 && write(answer[1], buffer, static_cast<std::size_t>(got)) < 0) _exit(4);
    _exit(0);
  }
  // The loop below ends only when every write end is closed, this one included.
  close(answer[1]);
  std::string text;
  char buffer[512];
  for (ssize_t got; (got = read(answer[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(answer[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return text;
}

TEST_F(Service, AnotherUserIsNotServedNorTrusted) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // Opened up on purpose, so that only the service's own check stands in the way.
  ASSERT_EQ(chmod(service_.Directory().c_str(), 0755), 0);
  ASSERT_EQ(chmod(address_.c_str(), 0777), 0);
  // Asked as root first, because any failure in the child also gives "": this shows that the route
  // works, so the empty answer below means a refusal.
  EXPECT_NE(AskVersionAs(address_, 0).find("RUK scanning service"), std::string::npos);
  EXPECT_EQ(AskVersionAs(address_, 65534), "");
  // And SCAN run as that user does not take the root's service for its own.
  WriteFile(dir_ / "virus.com", kEicar);
  // Lets the other user list the directory; otherwise its SCAN could not reach virus.com.
  chmod(dir_.Path().c_str(), 0755);
  const ScanResult other =
      RunScanTool({dir_.Path(), "/NOPAUSE", "/NOMEM"},
                  {{"RUK_SCAN_SERVICE", address_}, {"RUK_SCAN_DATABASE", TestDatabase()}},
                  {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  EXPECT_TRUE(
      other.Has("The scanning service is not available (the socket is served by "
                "another user)"))
      << other.out << other.err;
  // Found through the database given to this run, as the service was turned down.
  EXPECT_EQ(other.Named("Infected"), Names{"virus.com"}) << other.out;
}

}  // namespace
}  // namespace ruk::testing::scan
