// SCAN through a real clamd started for the test on a socket of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "tests/scan/scan_support.h"
#include "tools/scanner/clamd_client.h"
#include "tools/scanner/scan_run.h"

namespace ruk::testing::scan {
namespace {

using Names = std::set<std::string>;

// Gives each test a daemon of its own. dir_ holds the files to scan, and nothing_ stays empty so
// that nothing_ / "none" names a database that doesn't exist. clamd_ is declared after database_
// and so is destroyed before the directory it was started with.
class ThroughClamd : public ::testing::Test {
 protected:
  // The signatures must be in place before the daemon is constructed on their directory, and Ready
  // must succeed before a test scans. A skip or a fatal failure here keeps the test body from
  // running.
  void SetUp() override {
    if (!Clamd::Installed()) GTEST_SKIP() << "clamd is not installed";
    std::filesystem::copy_file(TestDatabase(), database_ / "ruk-eicar.ndb");
    clamd_ = std::make_unique<Clamd>(database_.Path());
    std::string why;
    ASSERT_TRUE(clamd_->Ready(why)) << why;
  }
  // No database here: whatever is found, the daemon found.
  ScanResult Scan(const std::vector<std::string>& args) {
    return RunScanTool(
        args, {{"RUK_CLAMD_SOCKET", clamd_->Socket()}, {"RUK_SCAN_DATABASE", nothing_ / "none"}});
  }
  TempDir database_, nothing_, dir_;
  std::unique_ptr<Clamd> clamd_;
};

// Without /A the file's extension decides: virus.com is scanned, virus.txt and packed.zip are
// passed over. With /A those two are scanned and found as well.
TEST_F(ThroughClamd, FindsWhatTheDatabaseFinds) {
  WriteFile(dir_ / "clean.exe", "MZ");
  WriteFile(dir_ / "virus.com", kEicar);
  WriteFile(dir_ / "virus.txt", kEicar);
  WriteZip(dir_ / "packed.zip", {{"a/virus.doc", kEicar}});
  // Both have extensions that would be scanned. Following the link would report virus.com a second
  // time under the name link.exe, and opening the pipe for reading could wait for ever, as nobody
  // writes to it.
  symlink((dir_ / "virus.com").c_str(), (dir_ / "link.exe").c_str());
  mkfifo((dir_ / "pipe.com").c_str(), 0644);
  const ScanResult without_a = Scan({dir_.Path(), "/NOPAUSE", "/NOMEM"});
  EXPECT_EQ(without_a.status, 1) << without_a.out;
  EXPECT_TRUE(without_a.Has("Signatures: those of the running clamd at " + clamd_->Socket()))
      << without_a.out;
  EXPECT_EQ(without_a.Named("Infected"), Names{"virus.com"}) << without_a.out;
  EXPECT_EQ(without_a.Named("Skipped"), (Names{"link.exe", "pipe.com"})) << without_a.out;
  const ScanResult with_a = Scan({dir_.Path(), "/NOPAUSE", "/A"});
  EXPECT_EQ(with_a.Named("Infected"), (Names{"packed.zip", "virus.com", "virus.txt"}))
      << with_a.out;
  // The four are the regular files clean.exe, virus.com, virus.txt and packed.zip; the link and
  // the pipe are not counted.
  EXPECT_TRUE(with_a.Has("Files scanned: 4   Infected: 3   Not scanned: 0")) << with_a.out;
}

// Two ways to pass a limit, depth and size, neither of which may come out as a clean file. Status
// 2 stands for files not fully scanned with no infection found.
TEST_F(ThroughClamd, OverLimitIsNotFullyScanned) {
  std::string inner = dir_ / "level.zip";
  WriteZip(inner, {{"virus.com", kEicar}});
  // Wraps the archive in itself 20 times, which makes 21 levels of zip around virus.com. The bytes
  // are read before WriteZip writes to the same path, or the inner archive would be lost.
  for (int level = 0; level < 20; ++level) {
    const std::string bytes = ReadFile(inner);
    WriteZip(inner, {{"level.zip", bytes}});
  }
  // The .exe name gets the archive scanned without /A.
  rename(inner.c_str(), (dir_ / "nested.exe").c_str());
  WriteFile(dir_ / "big.exe", "");
  // One byte over 100 MiB, 104857601 bytes. truncate only sets the length, so the file is a hole
  // and takes almost no disk space.
  ASSERT_EQ(truncate((dir_ / "big.exe").c_str(), (100LL << 20) + 1), 0);
  const ScanResult result = Scan({dir_.Path(), "/NOPAUSE"});
  EXPECT_EQ(result.status, 2) << result.out;
  EXPECT_EQ(result.Named("Not fully scanned"), (Names{"big.exe", "nested.exe"})) << result.out;
}

// More files than are sent at once: answers come in any order, lines in name order.
TEST_F(ThroughClamd, ManyFilesKeepNameOrder) {
  std::vector<std::string> expected;
  for (int i = 0; i < 50; ++i) {
    // The leading zero makes name order the same as number order: f09.com comes before f10.com.
    const std::string name = (i < 10 ? "f0" : "f") + std::to_string(i) + ".com";
    // Every third file from 0 to 48 is infected, 17 of the 50, so infected archives are mixed with
    // plain clean files along the whole run.
    if (i % 3 == 0) {
      WriteZip(dir_ / name, {{"in.txt", kEicar}});
      expected.push_back(name);
    } else {
      WriteFile(dir_ / name, "clean " + name);
    }
  }
  const ScanResult result = Scan({dir_.Path(), "/NOPAUSE"});
  std::vector<std::string> infected;
  for (const std::string& line : result.Lines()) {
    // "Infected: " is 10 characters long. In "Infected: f03.com -- ..." the " -- " is found at 17,
    // so 17 - 10 = 7 characters are taken, "f03.com".
    if (line.starts_with("Infected: ")) infected.push_back(line.substr(10, line.find(" -- ") - 10));
  }
  // Compares vectors and not the set that Named gives, since a set would hide a wrong order or a
  // name reported twice.
  EXPECT_EQ(infected, expected) << result.out;
  EXPECT_TRUE(result.Has("Files scanned: 50   Infected: " + std::to_string(expected.size()) +
                         "   Not scanned: 0"))
      << result.out;
}

// The daemon is stopped after the first two files of a run.
class ClamdStops : public ThroughClamd {
 protected:
  // A skip in the base SetUp only returns from that function, so it has to be asked for here
  // before going on. The names sort with z.com last, which puts the one infected file after the
  // daemon's stop.
  void SetUp() override {
    ThroughClamd::SetUp();
    if (IsSkipped()) return;
    for (const char* name : {"a.com", "b.com", "c.com", "d.com", "e.com"}) {
      WriteFile(dir_ / name, "clean");
    }
    WriteFile(dir_ / "z.com", kEicar);
  }
  // Calls RunScan in this process instead of starting the tool, because the stop hangs on the
  // before_file hook. Indexes start at 0: a.com and b.com are answered, and the daemon is gone
  // before c.com, index 2.
  int Run(std::vector<tools::scanner::Database> fallback, std::string& out) {
    tools::scanner::ScanSetup setup;
    setup.sources.clamd_socket = clamd_->Socket();
    setup.sources.databases = std::move(fallback);
    setup.before_file = [this](std::size_t index) {
      if (index == 2) clamd_->Stop();
    };
    std::ostringstream lines;
    const int status = tools::scanner::RunScan({dir_.Path(), "/NOPAUSE", "/NOMEM"}, setup, lines);
    out = lines.str();
    return status;
  }
};

// z.com can only have been found by the database loaded after the stop. All six files count as
// scanned, so the switch neither drops a file nor counts one twice, and the status is the ordinary
// 1 for an infection.
TEST_F(ClamdStops, TheDatabaseIsLoadedForTheRest) {
  std::string out;
  EXPECT_EQ(Run({{TestDatabase(), true}}, out), 1) << out;
  EXPECT_NE(out.find("clamd stopped answering"), std::string::npos) << out;
  EXPECT_NE(out.find("Infected: z.com -- "), std::string::npos) << out;
  EXPECT_NE(out.find("Files scanned: 6   Infected: 1   Not scanned: 0"), std::string::npos) << out;
}

// With nothing to fall back on, each of the four remaining files is named as not scanned and the
// status is 2. The infected z.com is among them, so a silent end here would hide it.
TEST_F(ClamdStops, WithoutDatabaseTheRestIsNotScanned) {
  std::string out;
  EXPECT_EQ(Run({{nothing_ / "none", false}}, out), 2) << out;
  for (const char* name : {"c.com", "d.com", "e.com", "z.com"}) {
    EXPECT_NE(out.find(std::string("Not scanned: ") + name + " -- "), std::string::npos) << out;
  }
  EXPECT_NE(out.find("Files scanned: 2   Infected: 0   Not scanned: 4"), std::string::npos) << out;
}

// A clamd reached over TCP, as on a central server: files go by their bytes.
class RemoteClamd : public ::testing::Test {
 protected:
  // The daemon's stream limit, small enough that c.com passes it by a single byte: 65537 against
  // 65536.
  static constexpr std::size_t kStreamMax = 64 * 1024;
  void SetUp() override {
    if (!Clamd::Installed()) GTEST_SKIP() << "clamd is not installed";
    std::filesystem::copy_file(RUK_TEST_DATABASE, database_ / "ruk-eicar.ndb");
    clamd_ = std::make_unique<Clamd>(database_.Path(), kStreamMax);
    std::string why;
    ASSERT_TRUE(clamd_->Ready(why)) << why;
    WriteFile(dir_ / "a.com", "clean");
    WriteFile(dir_ / "b.com", kEicar);
    WriteFile(dir_ / "c.com", std::string(kStreamMax + 1, 'x'));
    // These two come after the file that is too long, so they show that the scan still gets the
    // right answers once a stream has been refused.
    WriteFile(dir_ / "d.com", kEicar);
    WriteFile(dir_ / "e.com", "clean too");
  }
  TempDir database_, nothing_, dir_;
  std::unique_ptr<Clamd> clamd_;
};

TEST_F(RemoteClamd, FilesGoByTheirBytesAndALongOneIsNotFullyScanned) {
  const ScanResult result = RunScanTool(
      {dir_.Path(), "/NOPAUSE", "/NOMEM"},
      {{"RUK_CLAMD_SOCKET", clamd_->TcpAddress()}, {"RUK_SCAN_DATABASE", nothing_ / "none"}});
  // Status 3 joins the 1 for an infection and the 2 for a file not fully scanned.
  EXPECT_EQ(result.status, 3) << "found, and not fully scanned\n" << result.out;
  EXPECT_TRUE(result.Has("Signatures: those of the running clamd at " + clamd_->TcpAddress()))
      << result.out;
  EXPECT_EQ(result.Named("Infected"), (Names{"b.com", "d.com"})) << result.out;
  EXPECT_EQ(result.Named("Not fully scanned"), Names{"c.com"}) << result.out;
  EXPECT_TRUE(result.Has("c.com -- longer than clamd's stream limit")) << result.out;
  // The counted four are a.com, b.com, d.com and e.com. c.com is labelled "Not fully scanned" in
  // its own line but falls under "Not scanned" in the totals.
  EXPECT_TRUE(result.Has("Files scanned: 4   Infected: 2   Not scanned: 1")) << result.out;
}

TEST_F(RemoteClamd, AConnectionLostMidRunLeavesTheRestToTheDatabase) {
  tools::scanner::ScanSetup setup;
  setup.sources.clamd_socket = clamd_->TcpAddress();
  setup.sources.databases = {{RUK_TEST_DATABASE, true}};
  // Stops the daemon before b.com, so only a.com is answered over TCP and both infected files are
  // left to the database.
  setup.before_file = [this](std::size_t index) {
    if (index == 1) clamd_->Stop();
  };
  std::ostringstream lines;
  EXPECT_EQ(tools::scanner::RunScan({dir_.Path(), "/NOPAUSE", "/NOMEM"}, setup, lines), 1);
  const std::string out = lines.str();
  EXPECT_NE(out.find("clamd stopped answering ("), std::string::npos) << out;
  for (const char* name : {"b.com", "d.com"}) {
    EXPECT_NE(out.find(std::string("Infected: ") + name), std::string::npos) << out;
  }
  // Loaded here, the long file is within the engine's own limits.
  EXPECT_NE(out.find("Files scanned: 5   Infected: 2   Not scanned: 0"), std::string::npos) << out;
}

// What a real clamd answers is taken whole, whichever way the files go: answers that come
// after a stream of many chunks, a long signature name, and the stream limit's answer,
// which comes before the stream's end.
TEST(RealClamdAnswers, AreTakenAsTheDaemonGivesThem) {
  if (!Clamd::Installed()) GTEST_SKIP() << "clamd is not installed";
  // 1 MiB: the 300 KiB files below fit in the stream, and over.com is one byte too long.
  constexpr std::size_t kStreamMax = 1 << 20;
  const std::string marker = "RUK-LONG-SIGNATURE-NAME-MARKER";
  std::string hex;
  // Writes the marker as the hex digits a signature needs, high half first: 'R' is 0x52 and gives
  // "52".
  for (const char c : marker) {
    constexpr const char* kDigits = "0123456789abcdef";
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[c & 0xf];
  }
  const std::string long_name = "Ruk.Test.Long-" + std::string(4000, 'N');
  TempDir database, nothing, dir;
  std::filesystem::copy_file(TestDatabase(), database / "ruk-eicar.ndb");
  // A signature line is name, target type, offset and hex bytes. Type 0 and offset * match the
  // marker in any kind of file at any place, so it is found at the very end of last.com.
  WriteFile(database / "long.ndb", long_name + ":0:*:" + hex + "\n");
  Clamd clamd(database.Path(), kStreamMax);
  std::string why;
  ASSERT_TRUE(clamd.Ready(why)) << why;
  const std::string padding(300 << 10, 'p');
  // The match lies at the start of one file and at the end of the other, after 300 KiB of padding.
  // last.com is reported only if the stream arrives to its last byte.
  WriteFile(dir / "first.com", kEicar + padding);
  WriteFile(dir / "last.com", padding + marker);
  WriteFile(dir / "clean.com", padding);
  WriteFile(dir / "over.com", std::string(kStreamMax + 1, 'o'));
  for (const std::string& socket : {clamd.TcpAddress(), clamd.Socket()}) {
    SCOPED_TRACE(socket);
    const ScanResult result =
        RunScanTool({dir.Path(), "/NOPAUSE", "/NOMEM"},
                    {{"RUK_CLAMD_SOCKET", socket}, {"RUK_SCAN_DATABASE", nothing / "none"}});
    EXPECT_TRUE(result.Has("Signatures: those of the running clamd at " + socket)) << result.out;
    EXPECT_EQ(result.Named("Infected"), (Names{"first.com", "last.com"})) << result.out;
    // The name runs on over continuation lines, cut where the columns end.
    std::string unwrapped = result.out;
    // Takes out each line break with the two spaces of indent after it, three characters, which
    // joins a wrapped name again. The search starts over each time and ends because the text gets
    // shorter with every pass.
    for (std::size_t at; (at = unwrapped.find("\n  ")) != std::string::npos;)
      unwrapped.erase(at, 3);
    // clamd itself adds ".UNOFFICIAL" to names from databases that aren't officially signed. The
    // name has 4014 characters before that, so an answer cut short would fail here.
    EXPECT_NE(unwrapped.find("Infected: last.com -- " + long_name + ".UNOFFICIAL"),
              std::string::npos)
        << result.out;
    // The stream limit holds only where the bytes are streamed. Over TCP over.com is left
    // unfinished and the status is 3; through the local socket all four files are scanned and it
    // is 1.
    if (socket == clamd.TcpAddress()) {
      EXPECT_TRUE(result.Has("Not fully scanned: over.com -- longer than clamd's stream limit"))
          << result.out;
      EXPECT_EQ(result.status, 3) << result.out;
    } else {
      EXPECT_TRUE(result.Has("Files scanned: 4   Infected: 2   Not scanned: 0")) << result.out;
      EXPECT_EQ(result.status, 1) << result.out;
    }
  }
}

TEST(ClamdConfig, SocketAndWhetherItsOkCanBeTrusted) {
  const auto config = tools::scanner::ParseClamdConfig(
      "# LocalSocket /no\nLocalSocket /a.sock\nTCPSocket 3310\nLocalSocket   /b.sock  \n"
      "AlertExceedsMax yes\nAlertEncrypted no\nAlertEncryptedArchive True\n");
  // The commented line is ignored, the later LocalSocket replaces the earlier one, the spaces
  // around its value are dropped, and TCPSocket doesn't take its place.
  EXPECT_EQ(config.socket, "/b.sock");
  // AlertEncrypted is off and only the archive half is switched on by itself, so the document half
  // is what's missing. AlertExceedsMax is on and must not be named.
  EXPECT_NE(config.unsuitable.find("AlertEncryptedDoc"), std::string::npos) << config.unsuitable;
  EXPECT_EQ(config.unsuitable.find("AlertExceedsMax"), std::string::npos) << config.unsuitable;
  // A longer option that merely begins with LocalSocket is no socket setting.
  EXPECT_EQ(tools::scanner::ParseClamdConfig("LocalSocketMode 666\n").socket, std::nullopt);
  // "1" counts as yes, and AlertEncrypted alone covers archives and documents; an empty text means
  // that nothing speaks against this daemon.
  EXPECT_EQ(tools::scanner::ParseClamdConfig("AlertExceedsMax 1\nAlertEncrypted yes\n").unsuitable,
            "");
}

// The daemon of a configuration file is used only when it says what it could not scan.
TEST_F(ThroughClamd, ConfiguredDaemonMustReportLimits) {
  WriteFile(dir_ / "virus.com", kEicar);
  const std::string base = "LocalSocket " + clamd_->Socket() + "\n";
  WriteFile(dir_ / "quiet.conf", base);
  WriteFile(dir_ / "alerting.conf", base + "AlertExceedsMax yes\nAlertEncrypted yes\n");
  // The socket variable gives no address, so the daemon is known only from the configuration file.
  // The database is there to fall back on.
  const auto run = [&](const std::string& config) {
    return RunScanTool({dir_.Path(), "/NOPAUSE", "/NOMEM"},
                       {{"RUK_CLAMD_SOCKET", {}},
                        {"RUK_CLAMD_CONFIG", dir_ / config},
                        {"RUK_SCAN_DATABASE", TestDatabase()}});
  };
  // virus.com is found in both runs, by the database here and by the daemon in the next one, so
  // only the "Signatures" line tells which of them did the work.
  const ScanResult quiet = run("quiet.conf");
  EXPECT_TRUE(quiet.Has("Not using the clamd at " + clamd_->Socket())) << quiet.out;
  EXPECT_TRUE(quiet.Has("Signatures: " + TestDatabase())) << quiet.out;
  EXPECT_EQ(quiet.Named("Infected"), Names{"virus.com"}) << quiet.out;
  const ScanResult alerting = run("alerting.conf");
  EXPECT_TRUE(alerting.Has("Signatures: those of the running clamd")) << alerting.out;
  EXPECT_EQ(alerting.Named("Infected"), Names{"virus.com"}) << alerting.out;
}

}  // namespace
}  // namespace ruk::testing::scan
