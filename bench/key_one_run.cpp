// The whole run of key 1 with everything on (comment, scan, report, sound) over 20
// archives: the authenticity and comment pass, then the virus-scan pass, through the real
// command runner (pseudo-terminal, libvterm, the console's cell buffer) on a fake clock,
// so that the one-second pauses cost nothing.
//
//   key_one_run            stand-in tools that do nothing but what the walk needs (this
//                          program under the names PKZIP, PKUNZIP and SCAN)
//   key_one_run TOOLS_DIR  the real tools of TOOLS_DIR (build/libexec/ruk) on archives
//                          made by Info-ZIP zip
//
// Prints the time per command line and per archive, and the same tool started directly
// (posix_spawn, no terminal) for comparison: the difference is RUK's own time. It is run
// once more with the runner's drain quiet ten times longer: when a child leaves nothing
// holding its terminal, no quiet is waited for and the figures stay the same.
// Targets: RUK's own time under 5 ms per command line and 20 ms per archive.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_check.h"
#include "host/dos_view.h"
#include "host/file_ops.h"
#include "host/runner/pty_command_runner.h"
#include "process/passes.h"
#include "tests/support/fake_host.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kArchives = 20;

// The do-nothing tools: PKUNZIP makes the work directory with a file and a subdirectory,
// so that the walk runs SCAN twice and deletes and removes as it would.
int RunAsTool(const std::string& name, int argc, char** argv) {
  if (name == "PKUNZIP" && argc >= 4) {
    fs::create_directories(std::string(argv[3]) + "/SUB");
    std::ofstream(std::string(argv[3]) + "/F.COM") << "data";
    std::ofstream(std::string(argv[3]) + "/SUB/G.EXE") << "data";
  }
  if (name == "SCAN" && argc >= 2)
    std::printf("Scanning %s\r\n1 file scanned, no virus\r\n", argv[1]);
  return 0;
}

// Forwards to the real runner, timing each line.
class TimedRunner : public ruk::host::CommandRunner {
 public:
  explicit TimedRunner(ruk::host::CommandRunner& inner) : inner_(inner) {}
  ruk::host::RunResult Run(std::string_view line, const ruk::host::CommandEnvironment& environment,
                           ruk::host::ChildSurface& surface, ruk::host::KeyQueue& keys) override {
    const auto start = Clock::now();
    const auto result = inner_.Run(line, environment, surface, keys);
    total += Clock::now() - start;
    ++lines;
    if (result.error != 0 || result.exit_status != 0) ++failures;
    return result;
  }
  Clock::duration total{};
  int lines = 0;
  int failures = 0;

 private:
  ruk::host::CommandRunner& inner_;
};

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Starts a program directly, output to /dev/null, and waits for it.
Clock::duration SpawnDirect(const std::vector<std::string>& args, const std::string& input) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = -1;
  const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  int status = 0;
  if (started) waitpid(pid, &status, 0);
  const auto took = Clock::now() - start;
  ruk::bench::Require(started, args[0] + " could not be started");
  ruk::bench::RequireStatus(status, 0, args[0] + " " + args[1]);
  posix_spawn_file_actions_destroy(&actions);
  return took;
}

struct Figures {
  double per_line_ms;
  double per_archive_ms;
  double cpu_per_archive_ms;  // this process's own processor time, children not counted
  int lines;
  int failures;
};

Clock::duration OwnCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto micros = [](const timeval& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
  };
  return std::chrono::duration_cast<Clock::duration>(micros(usage.ru_utime) +
                                                     micros(usage.ru_stime));
}

// One whole run of key 1 in `zips` over fresh copies of the archives.
Figures RunKeyOne(const std::string& tools, const std::string& zips, const std::string& originals,
                  std::chrono::milliseconds quiet) {
  for (const auto& entry : fs::directory_iterator(originals)) {
    fs::copy_file(entry.path(), zips + "/" + entry.path().filename().string(),
                  fs::copy_options::overwrite_existing);
  }
  ruk::host::runner::PtyCommandRunner pty(
      tools, {quiet, std::chrono::milliseconds(500), std::chrono::milliseconds(16)});
  TimedRunner runner(pty);
  ruk::testing::FakeHost host;
  ruk::screen::Console console(
      ruk::screen::Console::Parts{host.cells, host.display, host.keys, host.clock, &runner});
  const ruk::config::Settings settings =
      ruk::config::SettingsFromTexts({"Yes", "NOTE.TXT", "Yes", "No", "Yes", "No", "Yes"});
  ruk::dirsvc::ZipTable table;
  for (int i = 1; i <= kArchives; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "A%02d.ZIP     ", i);
    table.rows.emplace_back(name);
  }
  ruk::process::FailedArchives failed;
  ruk::process::InfectedArchives infected;
  host.keys.Script({"k"});
  const auto cpu_start = OwnCpu();
  const auto start = Clock::now();
  ruk::host::fileops::MarkerFile marker;
  ruk::bench::Require(ruk::host::fileops::CreateMarker("RUK.PRO", marker).ok(),
                      "the marker file could not be made");
  ruk::process::StampAndComment(console, console.Commands(), settings, table, kArchives, "RUK.PRO",
                                marker, failed);
  ruk::process::ScanArchives(console, console.Commands(), settings, "C:\\ZIPS", table, kArchives,
                             "\\URK-DIR", failed, infected);
  const auto took = Clock::now() - start;
  const auto cpu = OwnCpu() - cpu_start;
  // The work done: every line ran and succeeded, no archive failed, nothing left behind.
  ruk::bench::Require(runner.lines >= kArchives * 3,
                      "key 1 ran only " + std::to_string(runner.lines) + " lines");
  ruk::bench::Require(runner.failures == 0 && failed.empty(),
                      std::to_string(runner.failures) + " command lines and " +
                          std::to_string(failed.size()) + " archives failed");
  ruk::bench::Require(!fs::exists(zips + "/URK-DIR"), "the work directory was left behind");
  return {Ms(runner.total) / runner.lines, Ms(took) / kArchives, Ms(cpu) / kArchives, runner.lines,
          static_cast<int>(failed.size())};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string self = fs::path(argv[0]).filename().string();
  if (self == "PKZIP" || self == "PKUNZIP" || self == "SCAN") return RunAsTool(self, argc, argv);

  const bool real = argc >= 2;
  const fs::path root = fs::temp_directory_path() / ("ruk-bench-" + std::to_string(getpid()));
  const std::string zips = (root / "ZIPS").string();
  const std::string originals = (root / "originals").string();
  const std::string tools = real ? fs::absolute(argv[1]).string() : (root / "tools").string();
  fs::create_directories(zips);
  fs::create_directories(originals);
  if (!real) {
    fs::create_directories(tools);
    for (const char* name : {"PKZIP", "PKUNZIP", "SCAN"}) {
      fs::copy_file("/proc/self/exe", tools + "/" + name);
      fs::permissions(tools + "/" + name, fs::perms::owner_all);
    }
  }
  // Archives made by Info-ZIP zip: a program file, a text and a subdirectory.
  const fs::path content = root / "content";
  fs::create_directories(content / "DOCS");
  std::ofstream(content / "RUN.COM") << std::string(4096, 'x');
  std::ofstream(content / "README.TXT") << "Read me\n";
  std::ofstream(content / "DOCS" / "GUIDE.DOC") << "Guide\n";
  for (int i = 1; i <= kArchives; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "A%02d.ZIP", i);
    const std::string command = "cd '" + content.string() + "' && zip -qr '" + originals + "/" +
                                name + "' RUN.COM README.TXT DOCS";
    // The benchmark's own temporary paths, quoted: no outside input reaches the shell.
    if (std::system(command.c_str()) != 0) {  // NOLINT(cert-env33-c)
      std::printf("zip failed\n");
      return 1;
    }
  }
  std::ofstream marker(zips + "/RUK.PRO");
  marker.close();
  std::ofstream(zips + "/NOTE.TXT") << "Checked\r\n";
  fs::current_path(zips);
  ruk::host::dosview::SetDriveRoot(root.string());

  // The tools started directly: one stamp, one comment, one extraction and two scans per
  // archive (the subdirectory, then the work directory), as the passes run them. The
  // three kinds of run take turns, so that the machine's changing load falls on all of
  // them; each figure is the best of three (other load only ever adds time).
  const auto better = [](const Figures& a, const Figures& b) {
    return a.per_archive_ms <= b.per_archive_ms ? a : b;
  };
  std::optional<Figures> usual, long_quiet;
  Clock::duration direct = Clock::duration::max();
  for (int run = 0; run < 3; ++run) {
    const Figures next = RunKeyOne(tools, zips, originals, std::chrono::milliseconds(30));
    usual = usual ? better(*usual, next) : next;
    Clock::duration this_run{};
    const std::string work = zips + "/URK-DIR";
    const std::string subdirectory = work + (real ? "/DOCS" : "/SUB");
    for (int i = 1; i <= kArchives; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "A%02d.ZIP", i);
      const std::string archive = zips + "/" + name;
      this_run += SpawnDirect({tools + "/PKZIP", "-!a", archive, zips + "/RUK.PRO"}, "/dev/null");
      this_run += SpawnDirect({tools + "/PKZIP", "-z", archive}, zips + "/NOTE.TXT");
      this_run += SpawnDirect({tools + "/PKUNZIP", "-dq", archive, work}, "/dev/null");
      this_run += SpawnDirect({tools + "/SCAN", subdirectory, "/NOPAUSE", "/A"}, "/dev/null");
      this_run += SpawnDirect({tools + "/SCAN", work, "/NOPAUSE", "/A"}, "/dev/null");
      fs::remove_all(work);
    }
    direct = std::min(direct, this_run);
    const Figures slow = RunKeyOne(tools, zips, originals, std::chrono::milliseconds(300));
    long_quiet = long_quiet ? better(*long_quiet, slow) : slow;
  }
  const double direct_per_line = Ms(direct) / (kArchives * 5);
  const double lines_per_archive = static_cast<double>(usual->lines) / kArchives;

  std::printf("key 1 over %d archives with %s tools, everything on, pauses on a fake clock\n",
              kArchives, real ? "the real" : "do-nothing");
  std::printf("  %d command lines (%.1f per archive), %d archives failed\n", usual->lines,
              lines_per_archive, usual->failures);
  std::printf(
      "  per command line: %.2f ms through RUK, %.2f ms started directly: RUK's own %.2f ms "
      "(%.2f ms of its own processor time)\n",
      usual->per_line_ms, direct_per_line, usual->per_line_ms - direct_per_line,
      usual->cpu_per_archive_ms / lines_per_archive);
  std::printf(
      "  per archive:      %.2f ms through RUK, RUK's own %.2f ms (%.2f ms of its own "
      "processor time)\n",
      usual->per_archive_ms, usual->per_archive_ms - direct_per_line * lines_per_archive,
      usual->cpu_per_archive_ms);
  std::printf(
      "  with a drain quiet of 300 ms instead of 30: %.2f ms per command line, %.2f ms "
      "per archive (no quiet is waited for)\n",
      long_quiet->per_line_ms, long_quiet->per_archive_ms);
  std::error_code ignored;
  fs::current_path("/", ignored);
  fs::remove_all(root, ignored);
  return 0;
}
