// The virus-scan pass with one warm engine against one clamscan -r of the same tree, and
// against SCAN loading its database for every directory, on a generated database about a
// real one's size (3,000,000 SHA-256 hash and 300,000 body signatures, made here).
//
//   warm_engine TOOLS_DIR   the real tools of TOOLS_DIR (build/libexec/ruk)
//
// The pass runs 20 archives of 5 directories (4 small files each, one EICAR file in all)
// through the real command runner on a fake clock. Its time is the scan pass's, from its
// first line to "Virus SCAN completed!"; the engine's loading, started before the stamp
// pass as key 1 starts it, is hidden behind that pass's pauses (one second per archive,
// three before the scan) and printed beside them. Loading per directory is timed over
// the first archives only (each load costs seconds) and given per archive.
// Targets: the warm pass <= 1.5x clamscan -r; >= 50x faster than loading per directory;
// the service's peak memory <= 1.1x clamscan's; no processor time while idle.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_check.h"
#include "bench/eicar.h"
#include "bench/generated_database.h"
#include "host/dos_view.h"
#include "host/runner/pty_command_runner.h"
#include "host/scanservice/service_process.h"
#include "process/passes.h"
#include "tests/support/fake_host.h"
#include "tools/scanner/clamd_client.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kArchives = 20;
constexpr int kColdArchives = 2;
using ruk::bench::kEicar;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Runs a program, output to /dev/null; its time and peak memory (KiB).
struct Run {
  Clock::duration took;
  long max_rss_kib;
};
Run RunProgram(const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = -1;
  rusage usage{};
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    wait4(pid, &status, 0, &usage);
  }
  posix_spawn_file_actions_destroy(&actions);
  return {Clock::now() - start,
          usage.ru_maxrss};  // NOLINT(cppcoreguidelines-pro-type-union-access)
}

// A field of /proc/PID/status in KiB ("VmHWM").
long StatusKib(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
}

// Processor time of a process so far, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  std::size_t at = text.rfind(')') + 2;
  for (int field = 3; field < 14; ++field) at = text.find(' ', at) + 1;
  long user = 0, system = 0;
  std::sscanf(text.c_str() + at, "%ld %ld", &user, &system);
  return user + system;
}

ruk::dirsvc::ZipTable Table(int count) {
  ruk::dirsvc::ZipTable table;
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "A%02d.ZIP     ", i);
    table.rows.emplace_back(name);
  }
  return table;
}

// The scan pass over `count` archives; `address` the service's, or "" for none.
Clock::duration ScanPass(const std::string& tools, int count, const std::string& address) {
  ruk::host::runner::PtyCommandRunner pty(tools);
  ruk::testing::FakeHost host;
  ruk::screen::Console console(
      ruk::screen::Console::Parts{host.cells, host.display, host.keys, host.clock, &pty});
  if (!address.empty()) console.Commands().SetCommandVariable("RUK_SCAN_SERVICE", address);
  const ruk::config::Settings settings =
      ruk::config::SettingsFromTexts({"No", "", "Yes", "No", "Yes", "No", "No"});
  ruk::process::FailedArchives failed;
  ruk::process::InfectedArchives infected;
  host.keys.Script({"k"});
  const auto start = Clock::now();
  ruk::process::ScanArchives(console, console.Commands(), settings, "C:\\ZIPS", Table(count),
                             static_cast<std::int16_t>(count), "\\URK-DIR", failed, infected);
  const auto took = Clock::now() - start;
  std::ifstream report("VIRUS.RPT");
  const std::string text{std::istreambuf_iterator<char>(report), {}};
  // The work done: every archive scanned, the one EICAR file found when all of them are.
  ruk::bench::Require(failed.empty(), std::to_string(failed.size()) + " archives failed");
  ruk::bench::Require(
      count != kArchives ||
          (text.find("Infected: VIRUS.COM") != std::string::npos && infected.size() == 1),
      "the EICAR file was not found by the scan pass");
  fs::remove("VIRUS.RPT");
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: warm_engine TOOLS_DIR\n");
    return 2;
  }
  const std::string tools = fs::absolute(argv[1]).string();
  const fs::path root = fs::temp_directory_path() / ("ruk-warm-" + std::to_string(getpid()));
  const fs::path db = root / "db";
  const std::string zips = (root / "ZIPS").string();
  fs::create_directories(zips);
  std::printf("making the database...\n");
  ruk::bench::MakeDatabase(db);
  // 20 archives: 5 directories (the top and 4 below it), 4 small files in each.
  const std::string script =
      "import sys, zipfile, random\n"
      "random.seed(3)\n"
      "for a in range(1, 21):\n"
      "    with zipfile.ZipFile(f'{sys.argv[1]}/A{a:02d}.ZIP', 'w') as z:\n"
      "        for d in ['', 'D1/', 'D2/', 'D3/', 'D4/']:\n"
      "            for f in range(4):\n"
      "                z.writestr(f'{d}F{f}.EXE', ''.join(random.choice('abcdefgh') for _ in "
      "range(2048)))\n"
      "        if a == 20: z.writestr('D4/VIRUS.COM', sys.argv[2])\n";
  if (RunProgram({"python3", "-c", script, zips, kEicar}).took == Clock::duration{}) return 1;
  // The same tree extracted, for clamscan.
  const fs::path tree = root / "tree";
  for (int i = 1; i <= kArchives; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "A%02d.ZIP", i);
    RunProgram({tools + "/PKUNZIP", "-dq", zips + "/" + name, (tree / name).string()});
  }
  setenv("RUK_SCAN_DATABASE", db.c_str(), 1);
  setenv("RUK_CLAMD_SOCKET", "", 1);
  fs::current_path(zips);
  ruk::host::dosview::SetDriveRoot(root.string());

  // Side by side, in turns: clamscan -r, the warm pass, clamscan -r again.
  const Run clamscan_first =
      RunProgram({"clamscan", "-r", "--quiet", "-d", db.string(), tree.string()});

  ruk::host::scanservice::ServiceProcess service(tools + "/ruk-scan-service");
  const auto load_start = Clock::now();
  const ruk::base::Result<std::string> started = service.Start();
  const std::string address = started ? *started : "";
  if (!started) std::printf("the service could not start: %s\n", started.failure().words.c_str());
  {
    const auto client = ruk::tools::scanner::ClamdClient::Service(address);
    auto pipeline = client.OpenPipeline();
    const ruk::base::Result<std::string> version =
        pipeline ? (*pipeline)->Version() : ruk::base::Result<std::string>(pipeline.failure());
    if (!version) std::printf("the service did not answer: %s\n", version.failure().words.c_str());
  }
  const auto load = Clock::now() - load_start;
  const Clock::duration warm = ScanPass(tools, kArchives, address);
  const long service_hwm = StatusKib(service.Pid(), "VmHWM");
  const long ticks_before = CpuTicks(service.Pid());
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long idle_ticks = CpuTicks(service.Pid()) - ticks_before;
  service.Stop();

  const Run clamscan_second =
      RunProgram({"clamscan", "-r", "--quiet", "-d", db.string(), tree.string()});
  const Clock::duration cold = ScanPass(tools, kColdArchives, "");

  const Run& clamscan =
      clamscan_first.took < clamscan_second.took ? clamscan_first : clamscan_second;
  const double cold_per_archive = Seconds(cold) / kColdArchives;
  const double warm_per_archive = Seconds(warm) / kArchives;
  std::printf(
      "scan pass over %d archives of 5 directories, database of 3,000,000 hash and "
      "300,000 body signatures\n",
      kArchives);
  std::printf(
      "  engine loaded by the service in %.2f s (hidden: the stamp pass pauses %d s, "
      "then 3 s before the scan)\n",
      Seconds(load), kArchives);
  std::printf(
      "  warm pass: %.2f s; clamscan -r of the same tree: %.2f s (%.2f s, %.2f s): "
      "ratio %.2f (target <= 1.5)\n",
      Seconds(warm), Seconds(clamscan.took), Seconds(clamscan_first.took),
      Seconds(clamscan_second.took), Seconds(warm) / Seconds(clamscan.took));
  std::printf(
      "  per archive: warm %.3f s, loading per directory %.2f s (over %d archives): "
      "%.0fx faster (target >= 50x)\n",
      warm_per_archive, cold_per_archive, kColdArchives, cold_per_archive / warm_per_archive);
  std::printf("  peak memory: service %ld MiB, clamscan %ld MiB: ratio %.2f (target <= 1.1)\n",
              service_hwm / 1024, clamscan.max_rss_kib / 1024,
              static_cast<double>(service_hwm) / static_cast<double>(clamscan.max_rss_kib));
  std::printf("  the idle service's processor time over 2 s: %ld ticks (target 0)\n", idle_ticks);
  std::error_code ignored;
  fs::current_path("/", ignored);
  fs::remove_all(root, ignored);
  return 0;
}
