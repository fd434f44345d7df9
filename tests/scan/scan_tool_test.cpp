// The built SCAN over real directories, with RUK's own test database.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "tests/scan/scan_support.h"
#include "tools/scanner/engine.h"
#include "tools/scanner/text.h"

namespace ruk::testing::scan {
namespace {

using Names = std::set<std::string>;

// Checks that the output suits a 79-column screen, holds no control bytes and that nothing went to
// the error stream. Lines() has already taken the newlines out, so a newline does not count as a
// control byte here.
void ExpectFitted(const ScanResult& result) {
  for (const std::string& line : result.Lines()) {
    EXPECT_LE(tools::scanner::Columns(line), 79u) << line;
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be -61 there and pass
    // for a control byte.
    for (const char c : line) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20) << line;
  }
  EXPECT_EQ(result.err, "");
}

// A directory of clean files, the test file under program and data names, in a ZIP, a
// link to an infected file outside, a FIFO and a subdirectory holding one more.
class ScanTool : public ::testing::Test {
 protected:
  ScanTool() {
    WriteFile(outside_ / "target.com", kEicar);
    WriteFile(dir_ / "clean.exe", "MZ nothing to see");
    WriteFile(dir_ / "notes.txt", "plain text");
    WriteFile(dir_ / "virus.com", kEicar);
    // Blanks and a line end after the test string do not stop it from being detected; the tests
    // below expect this name among the infected.
    WriteFile(dir_ / "TRAIL.EXE", std::string(kEicar) + "   \r\n");
    WriteFile(dir_ / "virus.txt", kEicar);
    WriteZip(dir_ / "packed.zip", {{"inner/readme.txt", "hello"}, {"inner/virus.doc", kEicar}});
    symlink((outside_ / "target.com").c_str(), (dir_ / "link.com").c_str());
    mkfifo((dir_ / "pipe.exe").c_str(), 0644);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = dir_ / "sock.com";
    // Copies at most one byte less than the array holds, so the zeroed last byte still ends the
    // path.
    socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
    socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Making a device node needs privileges. The name is expected among the skipped ones only
    // where the call succeeds, so the tests hold for root and for ordinary users.
    if (mknod((dir_ / "null.exe").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
      special_.insert("null.exe");
    }
    mkdir((dir_ / "sub").c_str(), 0755);
    WriteFile(dir_ / "sub/deep.com", kEicar);
  }
  ~ScanTool() override { close(socket_); }
  // Puts the directory in front of the given options and names the test database, so the result
  // does not depend on one installed on the system.
  ScanResult Scan(std::vector<std::string> args) {
    args.insert(args.begin(), dir_.Path());
    return RunScanTool(args, {{"RUK_SCAN_DATABASE", TestDatabase()}});
  }
  TempDir dir_, outside_;
  int socket_ = -1;
  Names special_ = {"link.com", "pipe.exe", "sock.com"};  // and a device where one can be made
};

// Three names count as programs: clean.exe, virus.com and TRAIL.EXE, the last two infected. The
// text files and the ZIP are left out of the count, and so is sub/deep.com, since subdirectories
// are not entered.
TEST_F(ScanTool, ProgramFilesOnlyWithoutA) {
  const ScanResult result = Scan({"/NOPAUSE"});
  EXPECT_EQ(result.status, 1) << result.out;
  EXPECT_EQ(result.Named("Infected"), (Names{"TRAIL.EXE", "virus.com"})) << result.out;
  EXPECT_EQ(result.Named("Skipped"), special_) << result.out;
  // The link, the FIFO, the socket and the device, if there is one, count as skipped and not as
  // "Not scanned", which leaves the status at 1.
  EXPECT_TRUE(result.Has("Files scanned: 3   Infected: 2   Not scanned: 0   Skipped: " +
                         std::to_string(special_.size())))
      << result.out;
  EXPECT_TRUE(result.Has("Memory check: not done")) << result.out;
  ExpectFitted(result);
}

// The three program files are joined by notes.txt, virus.txt and packed.zip, which makes six. The
// ZIP is reported under its own name, not that of the entry inside.
TEST_F(ScanTool, EveryFileWithAArchivesIncluded) {
  const ScanResult result = Scan({"/NOPAUSE", "/A", "/NOMEM"});
  EXPECT_EQ(result.status, 1) << result.out;
  EXPECT_EQ(result.Named("Infected"), (Names{"TRAIL.EXE", "packed.zip", "virus.com", "virus.txt"}))
      << result.out;
  EXPECT_TRUE(result.Has("Files scanned: 6   Infected: 4")) << result.out;
  // /NOMEM removes the line altogether; without it the test above finds "not done".
  EXPECT_FALSE(result.Has("Memory check")) << result.out;
  EXPECT_TRUE(result.Has("Signatures: " + TestDatabase() + ", 1 signature")) << result.out;
  ExpectFitted(result);
}

TEST(ScanToolClean, CleanDirectoryIsZero) {
  TempDir dir;
  WriteFile(dir / "a.exe", "MZ");
  WriteFile(dir / "b.txt", std::string(kEicar).substr(1));  // not the test string
  // /A is what brings b.txt into the count of two.
  const ScanResult result =
      RunScanTool({dir.Path(), "/NOPAUSE", "/A"}, {{"RUK_SCAN_DATABASE", TestDatabase()}});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_TRUE(result.Has("Files scanned: 2   Infected: 0   Not scanned: 0")) << result.out;
}

// An engine without signatures finds everything clean: that must never pass as a scan.
TEST(ScanToolDatabase, NoUsableDatabaseIsNotScanned) {
  TempDir dir, empty;
  WriteFile(dir / "virus.com", kEicar);
  WriteFile(empty / "none.ndb", "");
  // A database of an ignore list alone loads, with no signature.
  mkdir((empty / "ignores").c_str(), 0755);
  WriteFile(empty / "ignores/only.ign2", "Some-Name\n");
  // A path that does not exist, an empty file and a directory without a signature must end alike:
  // status 2, and the whole directory as the one thing not scanned. The test file lies in it, so a
  // count of zero infected must not come with status 0.
  for (const std::string& database : {empty / "missing", empty / "none.ndb", empty / "ignores"}) {
    const ScanResult result =
        RunScanTool({dir.Path(), "/NOPAUSE"}, {{"RUK_SCAN_DATABASE", database}});
    EXPECT_EQ(result.status, 2) << database << "\n" << result.out;
    EXPECT_TRUE(result.Has("NOT scanned: " + dir.Path())) << result.out;
    EXPECT_TRUE(result.Has("Files scanned: 0   Infected: 0   Not scanned: 1")) << result.out;
    ExpectFitted(result);
  }
}

// Without a say, the system's database comes first, RUK's own after it with a warning.
TEST(ScanToolDatabase, DefaultFindsTheTestFile) {
  TempDir dir;
  WriteFile(dir / "virus.com", kEicar);
  // The empty optional removes the variable, so one set in the tester's own shell has no effect
  // either.
  const ScanResult result = RunScanTool({dir.Path(), "/NOPAUSE"}, {{"RUK_SCAN_DATABASE", {}}});
  EXPECT_EQ(result.status, 1) << result.out;
  EXPECT_EQ(result.Named("Infected"), Names{"virus.com"}) << result.out;
  // Which database is found depends on the machine. The warning is due only when the output names
  // RUK's own.
  if (result.Has(RUK_TEST_DATABASE)) {
    EXPECT_TRUE(result.Has("Warning: only the EICAR test signature is loaded")) << result.out;
  }
}

// A daemon named but not there: the database is loaded here instead.
TEST(ScanToolDatabase, AbsentDaemonFallsBackToTheDatabase) {
  TempDir dir;
  WriteFile(dir / "virus.com", kEicar);
  const ScanResult result =
      RunScanTool({dir.Path(), "/NOPAUSE"},
                  {{"RUK_SCAN_DATABASE", TestDatabase()}, {"RUK_CLAMD_SOCKET", dir / "no.sock"}});
  EXPECT_EQ(result.status, 1) << result.out;
  EXPECT_EQ(result.Named("Infected"), Names{"virus.com"}) << result.out;
}

// A socket bound where nothing listens: a connection there is refused.
class NotListening {
 public:
  // The socket is bound but listen is not called. The path therefore exists, and connecting gives
  // "Connection refused" where a missing path gives "No such file or directory".
  explicit NotListening(const std::string& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }
  // The TCP form binds to port 0 on the loopback address and asks which port the kernel chose.
  // Keeping the descriptor open holds the port, so no other program can start listening there
  // during the test.
  NotListening() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size), 0);
    port_ = ntohs(address.sin_port);
  }
  ~NotListening() { close(fd_); }
  NotListening(const NotListening&) = delete;
  NotListening& operator=(const NotListening&) = delete;
  std::string TcpAddress() const { return "tcp:127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_;
  int port_ = 0;
};

// The daemon asked for is passed over in one line that says why; one that only clamd's
// configuration names may simply not run, and is passed over without a word.
TEST(ScanToolDatabase, ADaemonAskedForThatCannotBeReachedIsSaid) {
  TempDir dir, sockets;
  WriteFile(dir / "virus.com", kEicar);
  const NotListening local(sockets / "refusing.sock");
  const NotListening remote;
  struct Case {
    std::string socket;
    const char* why;
  };
  // The reason in the message is the system's own text for the failed connect, so the missing path
  // and the refused connections must read differently.
  const Case cases[] = {{sockets / "missing.sock", "No such file or directory"},
                        {sockets / "refusing.sock", "Connection refused"},
                        {remote.TcpAddress(), "Connection refused"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.socket);
    const ScanResult result =
        RunScanTool({dir.Path(), "/NOPAUSE"},
                    {{"RUK_SCAN_DATABASE", TestDatabase()}, {"RUK_CLAMD_SOCKET", c.socket}});
    EXPECT_EQ(result.status, 1) << result.out;
    // The message is longer than one output line when the path is long, so the continuations are
    // joined before the search.
    EXPECT_NE(
        Joined(result.out)
            .find("The clamd at " + c.socket + " is not available (cannot connect: " + c.why + ")"),
        std::string::npos)
        << result.out;
    EXPECT_EQ(result.Named("Infected"), Names{"virus.com"}) << result.out;
  }
  // Here the socket is known from the configuration alone. RUK_CLAMD_SOCKET has to be removed
  // explicitly, since Environment otherwise adds an entry for it.
  WriteFile(sockets / "clamd.conf", "LocalSocket " + sockets / "refusing.sock" + "\n");
  const ScanResult configured =
      RunScanTool({dir.Path(), "/NOPAUSE"}, {{"RUK_SCAN_DATABASE", TestDatabase()},
                                             {"RUK_CLAMD_SOCKET", {}},
                                             {"RUK_CLAMD_CONFIG", sockets / "clamd.conf"}});
  EXPECT_EQ(configured.Named("Infected"), Names{"virus.com"}) << configured.out;
  EXPECT_FALSE(configured.Has("is not available")) << configured.out;
}

// The engine unpacks into a temporary directory; without one, libclamav passes every file.
TEST(ScanToolTemporary, AMissingTmpdirIsSaidAndPassedOver) {
  TempDir dir;
  WriteFile(dir / "virus.com", kEicar);
  const ScanResult result =
      RunScanTool({dir.Path(), "/NOPAUSE"},
                  {{"RUK_SCAN_DATABASE", TestDatabase()}, {"TMPDIR", dir / "missing"}});
  EXPECT_EQ(result.status, 1) << result.out;
  EXPECT_EQ(result.Named("Infected"), Names{"virus.com"}) << result.out;
  // The warning may run over several lines, hence the joined text. The finding above shows that
  // the scan went on in spite of it.
  EXPECT_NE(Joined(result.out)
                .find("Warning: TMPDIR (" + dir / "missing" +
                      ") cannot be used (No such file or directory): temporary "
                      "files go to /tmp"),
            std::string::npos)
      << result.out;
}

// Uses the engine inside the test process instead of the built tool, because the directory has to
// vanish between the load and the scan.
TEST(ScanToolTemporary, ATemporaryDirectoryGoneAfterTheLoadIsNeverClean) {
  TempDir dir, temporary;
  const std::string database = TestDatabase();  // copied before TMPDIR is changed
  const std::string gone = temporary / "gone";
  ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
  // getenv's pointer may no longer be valid after setenv, so the value is copied first. An unset
  // variable is kept apart from an empty one, to be unset again below.
  const char* before = std::getenv("TMPDIR");
  const std::optional<std::string> kept =
      before ? std::optional<std::string>(before) : std::nullopt;
  setenv("TMPDIR", gone.c_str(), 1);
  base::Result<tools::scanner::Engine::Loaded> load = tools::scanner::Engine::Load(database);
  // Restored before the first assertion on the load, which would leave the test early and pass the
  // changed TMPDIR on to later tests.
  if (kept) {
    setenv("TMPDIR", kept->c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  ASSERT_TRUE(load.ok()) << load.failure().words;
  const tools::scanner::Engine::Loaded& loaded = *load;
  // rmdir removes only an empty directory, so this also shows that the load left nothing behind in
  // it.
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  WriteFile(dir / "virus.com", kEicar);
  const int fd = open((dir / "virus.com").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const tools::scanner::Verdict verdict = loaded.engine->Scan(fd, "virus.com");
  close(fd);
  // The file holds the test string, so a clean verdict would hide a real finding. The engine has
  // to say that it did not scan.
  EXPECT_EQ(verdict.outcome, tools::scanner::Outcome::kNotScanned) << verdict.detail;
  EXPECT_EQ(verdict.detail, "the engine could not make its temporary directory");
}

TEST(ScanToolLimits, OverLimitFilesAreNotFullyScanned) {
  TempDir dir;
  // A sparse file just over the size limit, and the test file below more nested
  // archives than the engine opens.
  {
    WriteFile(dir / "big.exe", "");
    // 100 << 20 is 104857600 bytes, and the one added takes the file over the limit. truncate only
    // sets the length, so hardly any disk space is used.
    ASSERT_EQ(truncate((dir / "big.exe").c_str(), (100LL << 20) + 1), 0);
  }
  std::string inner = dir / "level.zip";
  WriteZip(inner, {{"virus.com", kEicar}});
  // Each round reads the archive into memory and then writes a new one around it at the same path.
  // With the first, 20 rounds give 21 archives inside one another.
  for (int level = 0; level < 20; ++level) {
    const std::string bytes = ReadFile(inner);
    WriteZip(inner, {{"level.zip", bytes}});
  }
  // Without /A only program names are scanned, and .zip is not one of them. The content stays an
  // archive.
  rename(inner.c_str(), (dir / "nested.exe").c_str());
  const ScanResult result =
      RunScanTool({dir.Path(), "/NOPAUSE"}, {{"RUK_SCAN_DATABASE", TestDatabase()}});
  // Nothing was found, but nothing was fully scanned either: that is status 2, and neither file
  // counts as scanned.
  EXPECT_EQ(result.status, 2) << result.out;
  EXPECT_EQ(result.Named("Not fully scanned"), (Names{"big.exe", "nested.exe"})) << result.out;
  EXPECT_TRUE(result.Has("Files scanned: 0   Infected: 0   Not scanned: 2")) << result.out;
}

TEST(ScanToolReport, AppendedOnceForEveryRunWithMode0644) {
  TempDir dir, reports;
  WriteFile(dir / "virus.com", kEicar);
  const std::string report = reports / "VIRUS.RPT";
  // The child inherits this mask, which would cut a file created with 0644 down to 0600. The mode
  // checked at the end therefore shows that the tool sets it itself. The loop uses EXPECT, which
  // does not leave the test, so the old mask is always put back.
  const mode_t old_mask = umask(077);
  for (int run = 0; run < 2; ++run) {
    const ScanResult result = RunScanTool({dir.Path(), "/NOPAUSE", "/REPORT", report},
                                          {{"RUK_SCAN_DATABASE", TestDatabase()}});
    EXPECT_EQ(result.status, 1) << result.out;
  }
  umask(old_mask);
  const std::string text = ReadFile(report);
  std::size_t sections = 0, found = 0;
  // Stepping one past each match lets the search move on; find returns npos after the last one.
  // Two runs must leave two sections with one finding each.
  for (std::size_t at = 0; (at = text.find("=== SCAN ", at)) != std::string::npos; ++at) ++sections;
  for (std::size_t at = 0; (at = text.find("Infected: virus.com", at)) != std::string::npos; ++at) {
    ++found;
  }
  EXPECT_EQ(sections, 2u) << text;
  EXPECT_EQ(found, 2u) << text;
  EXPECT_NE(text.find(" " + dir.Path() + " ==="), std::string::npos) << text;
  struct stat info {};
  ASSERT_EQ(stat(report.c_str(), &info), 0);
  // The mask drops the file type from st_mode and keeps the permission bits, including set-user-ID
  // and sticky.
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// The directory holds a clean file only, so status 2 comes from the refused report alone.
TEST(ScanToolReport, SymbolicLinkIsRefused) {
  TempDir dir, reports;
  WriteFile(dir / "clean.com", "nothing");
  WriteFile(reports / "target", "kept");
  symlink((reports / "target").c_str(), (reports / "VIRUS.RPT").c_str());
  const ScanResult result = RunScanTool({dir.Path(), "/NOPAUSE", "/REPORT", reports / "VIRUS.RPT"},
                                        {{"RUK_SCAN_DATABASE", TestDatabase()}});
  EXPECT_EQ(result.status, 2) << result.out;
  EXPECT_TRUE(result.Has("Report not written")) << result.out;
  EXPECT_TRUE(result.Has("it is a symbolic")) << result.out;
  // The link's target keeps its content: the tool did not write through the link.
  EXPECT_EQ(ReadFile(reports / "target"), "kept");
}

TEST(ScanToolOptions, RefusedWithUsage) {
  TempDir dir;
  // In order: an unknown option, an option with a dash, no directory, /REPORT without a file name,
  // and two directories. Each ends with status 2 and the usage text.
  const std::vector<std::vector<std::string>> cases = {
      {dir.Path(), "/NOPAUSE", "/X"},      {dir.Path(), "/NOPAUSE", "-r"},       {"/NOPAUSE", "/A"},
      {dir.Path(), "/NOPAUSE", "/REPORT"}, {dir.Path(), dir.Path(), "/NOPAUSE"},
  };
  for (const auto& args : cases) {
    const ScanResult result = RunScanTool(args, {{"RUK_SCAN_DATABASE", TestDatabase()}});
    EXPECT_EQ(result.status, 2) << result.out;
    EXPECT_TRUE(result.Has("Usage: SCAN DIR /NOPAUSE")) << result.out;
  }
}

TEST(ScanToolNames, ControlBytesAreEscapedAndLongNamesFit) {
  TempDir dir;
  // An escape sequence that would colour a terminal. The output must show the byte 0x1B as the
  // four characters \x1B.
  const std::string sly = "red\x1b[31mname.com";
  const std::string long_name = std::string(200, 'n') + ".com";
  WriteFile(dir / sly, kEicar);
  WriteFile(dir / long_name, kEicar);
  const ScanResult result =
      RunScanTool({dir.Path(), "/NOPAUSE"}, {{"RUK_SCAN_DATABASE", TestDatabase()}});
  EXPECT_EQ(result.status, 1) << result.out;
  EXPECT_TRUE(result.Has("Infected: red\\x1B[31mname.com -- ")) << result.out;
  // The name has 204 characters and cannot fit in 79 columns, so it is cut across lines. Joined
  // would put a space at every cut; here the line break and the two leading blanks go without a
  // replacement, which restores the name.
  std::string joined;
  for (const std::string& line : result.Lines())
    joined += line.starts_with("  ") ? line.substr(2) : line;
  EXPECT_NE(joined.find(long_name), std::string::npos) << result.out;
  ExpectFitted(result);
}

// Root reads every file, so the unreadable file and the unwritable report are made for
// an unprivileged user.
TEST(ScanToolUnprivileged, UnreadableFileIsNotScannedAndReportRefused) {
  const std::vector<std::string> nobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                           "--clear-groups"};
  // Only root can switch to another user with setpriv, and only root's files are closed to that
  // user in the way the test needs.
  if (getuid() != 0 || access(nobody[0].c_str(), X_OK) != 0)
    GTEST_SKIP() << "needs root and setpriv";
  TempDir dir, reports;
  // With 0755 the other user can enter and list both directories but not create a file in them,
  // which is why the report must fail.
  chmod(dir.Path().c_str(), 0755);
  chmod(reports.Path().c_str(), 0755);
  WriteFile(dir / "open.com", "clean");
  WriteFile(dir / "secret.com", kEicar);
  // Mode 0600 leaves secret.com to its owner, root. open.com stays readable and is the one file
  // scanned.
  chmod((dir / "secret.com").c_str(), 0600);
  chmod((dir / "open.com").c_str(), 0644);
  // Passing a prefix makes RunScanTool use the copy of the tool that every user can reach.
  const ScanResult result = RunScanTool({dir.Path(), "/NOPAUSE", "/REPORT", reports / "VIRUS.RPT"},
                                        {{"RUK_SCAN_DATABASE", TestDatabase()}}, nobody);
  EXPECT_EQ(result.status, 2) << result.out << result.err;
  EXPECT_TRUE(result.Has("Not scanned: secret.com -- cannot open it: Permission denied"))
      << result.out;
  EXPECT_TRUE(result.Has("Files scanned: 1   Infected: 0   Not scanned: 1")) << result.out;
  EXPECT_TRUE(result.Has("Report not written to " + reports.Path() + "/VIRUS.RPT")) << result.out;
}

TEST(ScanToolDirectory, MissingDirectoryIsNotScanned) {
  TempDir dir;
  const ScanResult result =
      RunScanTool({dir / "gone", "/NOPAUSE"}, {{"RUK_SCAN_DATABASE", TestDatabase()}});
  EXPECT_EQ(result.status, 2) << result.out;
  // A directory that cannot be scanned at all is reported with "NOT" in capitals, unlike a single
  // file's "Not scanned".
  EXPECT_TRUE(result.Has("NOT scanned: " + dir.Path() + "/gone")) << result.out;
}

struct PlaceCase {
  std::optional<std::string> archive, directory;  // as RUK gives them, unset when none
  std::string place;                              // what the lines name; "" for the host path
};

// Run by RUK, SCAN names the archive and the DOS directory it was given in its lines and
// its report's section; by hand it names the host directory.
TEST(ScanToolPlace, TheLinesAndTheSectionNameTheArchiveAndTheDosDirectory) {
  TempDir dir, reports;
  WriteFile(dir / "virus.com", kEicar);
  // The directory given replaces the host path, and an archive adds " of " and its name. In the
  // fourth case the newline and the escape byte come out as \x0A and \x1B, so a name cannot break
  // the line or steer the terminal.
  const PlaceCase cases[] = {
      {"EVIL.ZIP", "C:\\ZIPS\\URK-DIR\\DOCS", "C:\\ZIPS\\URK-DIR\\DOCS of EVIL.ZIP"},
      {"EVIL.ZIP", std::nullopt, dir.Path() + " of EVIL.ZIP"},
      {std::nullopt, "C:\\ZIPS\\URK-DIR", "C:\\ZIPS\\URK-DIR"},
      {"EV\x1b[31mIL.ZIP", "C:\\ZIPS\n\\URK-DIR", "C:\\ZIPS\\x0A\\URK-DIR of EV\\x1B[31mIL.ZIP"},
      {std::nullopt, std::nullopt, dir.Path()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.place);
    const std::string report = reports / "VIRUS.RPT";
    // Reports are appended to, so the one from the case before has to go; otherwise the checks
    // could match its section.
    std::filesystem::remove(report);
    const ScanResult result = RunScanTool({dir.Path(), "/NOPAUSE", "/REPORT", report},
                                          {{"RUK_SCAN_DATABASE", RUK_TEST_DATABASE},
                                           {"RUK_SCAN_ARCHIVE", c.archive},
                                           {"RUK_SCAN_DIRECTORY", c.directory}});
    EXPECT_EQ(result.status, 1) << result.out;
    // The newlines on both sides make this a whole line, so extra text before or after the place
    // fails the test.
    EXPECT_TRUE(result.Has("\nDirectory: " + c.place + "\n")) << result.out;
    const std::string text = ReadFile(report);
    // rfind with position 0 can match at the very start only, so the result is 0 or npos.
    EXPECT_EQ(text.rfind("=== SCAN ", 0), 0u) << text;
    EXPECT_NE(text.find(" " + c.place + " ===\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Directory: " + c.place + "\n"), std::string::npos) << text;
    ExpectFitted(result);
  }
}

// A finding in a directory not fully scanned tells both.
TEST(ScanToolStatus, AFindingBesideAFileNotFullyScannedIsThree) {
  TempDir dir;
  WriteFile(dir / "virus.com", kEicar);
  WriteFile(dir / "big.exe", "");
  // One byte over 100 MiB, the size at which the limits test above also expects "Not fully
  // scanned".
  ASSERT_EQ(truncate((dir / "big.exe").c_str(), (100LL << 20) + 1), 0);
  const ScanResult result =
      RunScanTool({dir.Path(), "/NOPAUSE"}, {{"RUK_SCAN_DATABASE", RUK_TEST_DATABASE}});
  EXPECT_EQ(result.status, 3) << result.out;
  EXPECT_TRUE(result.Has("Files scanned: 1   Infected: 1   Not scanned: 1")) << result.out;
}

}  // namespace
}  // namespace ruk::testing::scan

namespace ruk::testing::scan {
namespace {

// Enough files for several scanning threads: the lines still come in name order.
TEST(ScanToolMany, LinesInNameOrderWhateverFinishesFirst) {
  TempDir dir;
  std::vector<std::string> expected;
  for (int i = 0; i < 64; ++i) {
    // The leading zero makes name order the same as number order, f00 to f63, so `expected` is
    // already sorted as it is filled.
    const std::string name = (i < 10 ? "f0" : "f") + std::to_string(i) + ".com";
    // Archives take longer than plain files, so later names often finish first.
    if (i % 3 == 0) {
      // Every third file from 0 to 63 is an infected archive, 22 in all. They bear .com names, so
      // they are scanned without /A.
      WriteZip(dir / name, {{"in.txt", kEicar}});
      expected.push_back(name);
    } else {
      WriteFile(dir / name, "clean " + name);
    }
  }
  const ScanResult result =
      RunScanTool({dir.Path(), "/NOPAUSE"}, {{"RUK_SCAN_DATABASE", TestDatabase()}});
  // A vector keeps the order of the output. Named returns a set, which sorts the names and would
  // hide a wrong order.
  std::vector<std::string> infected;
  for (const std::string& line : result.Lines()) {
    // "Infected: " has 10 characters. In "Infected: f03.com -- X" the separator is at 17, which
    // leaves the 7 of "f03.com".
    if (line.starts_with("Infected: ")) infected.push_back(line.substr(10, line.find(" -- ") - 10));
  }
  EXPECT_EQ(infected, expected) << result.out;
  EXPECT_TRUE(result.Has("Files scanned: 64   Infected: " + std::to_string(expected.size())))
      << result.out;
}

}  // namespace
}  // namespace ruk::testing::scan
