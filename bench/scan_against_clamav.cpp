// SCAN against clamscan and clamdscan, run side by side on the same files and databases.
//   1. 100 small files and 1 infected one, one-signature database: SCAN DIR /NOPAUSE /A
//      against clamscan -d DB --max-dir-recursion=1 DIR (target: at most 1.0x); and both on
//      an empty directory (target: at most 1.0x).
//   2. A generated database of 300,000 hash and 20,000 body signatures: SCAN per directory
//      without and with a running clamd, and clamdscan (target through clamd: at most 1.2x
//      clamdscan); the whole scan pass of 20 archives x 5 directories through clamd and
//      without (target: at least 20x faster through clamd).
// Usage: scan_against_clamav [small|big]   (both when no argument)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_check.h"
#include "bench/eicar.h"
#include "tools/scanner/clamd_client.h"

// Times whole runs of child programs and prints medians in milliseconds and ratios between them.
// Start and Wait spawn and reap one child, Time puts a clock and an exit status check around them,
// and Race builds on Time to compare several command lines. Small and Big generate their input
// under the temporary directory that main creates, then hand their command lines to Race. Big also
// keeps a Daemon alive while its children run, and that must be gone before main removes the
// directory.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using ruk::bench::kEicar;

// Drops the program's file name and then its directory: a binary at X/bench/prog gives X, under
// which main looks for libexec and share. readlink writes no terminating zero, so the string is
// built from the returned length.
fs::path BuildDir() {
  std::array<char, 4096> buffer{};
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  return fs::path(std::string(buffer.data(), static_cast<std::size_t>(n)))
      .parent_path()
      .parent_path();
}

// Returns as soon as the child is spawned. The caller owns the pid and has to reap it, through
// Wait or waitpid.
pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
            const std::string& output = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Must follow the open of descriptor 1, since stderr becomes a copy of it and both streams then
  // land in the same output.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string e = *entry;
    // Inherited RUK_ variables are dropped, so settings in the user's shell cannot change what is
    // measured. A child sees only those passed in extra_env.
    if (!e.starts_with("RUK_")) env.push_back(e);
  }
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> args, envp;
  // The pointers refer into the strings of argv and env, so both vectors must be complete by now;
  // a later push_back to env could leave them dangling.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  // A bare name such as clamscan is looked up in PATH, while SCAN is given with its full path.
  if (posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data()) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0].c_str());
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, which matches neither of the statuses wanted here, 0 and
  // 1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Seconds one run of the program takes, its exit status checked.
double Time(const std::vector<std::string>& argv, const std::vector<std::string>& env, int want) {
  const auto start = Clock::now();
  const int status = Wait(Start(argv, env));
  // The time covers spawning, running and reaping, and is taken before the status check so that
  // building the message is not counted.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ruk::bench::Require(status == want, argv[0] + " ended with " + std::to_string(status) + ", not " +
                                          std::to_string(want));
  return seconds;
}

// Takes a copy, so the caller's order is kept. The list must not be empty. With 21 values the
// result is index 10, the true middle; an even count would give the upper of the two middle
// values.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Contender {
  const char* label;
  // The env entries have the form NAME=value and are added to the inherited environment.
  std::vector<std::string> argv, env;
  // The exit status each timed run must end with: 0 where nothing is infected, 1 where something
  // is found.
  int status;
  const char* findings = nullptr;  // what its output says of the files and findings, or null
};

// One more run, untimed, whose output must say what the timed ones found.
void CheckFindings(const Contender& contender, const fs::path& output) {
  if (contender.findings == nullptr) return;
  // The status is ignored here because the timed runs have already had theirs checked.
  Wait(Start(contender.argv, contender.env, output.string()));
  std::ifstream in(output);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  // Removed before the check, so the next contender can use the same file name.
  fs::remove(output);
  ruk::bench::Require(text.find(contender.findings) != std::string::npos,
                      std::string(contender.label) + " did not say \"" + contender.findings + "\"");
}

// Medians of `runs` runs, the contenders taking turns.
std::vector<double> Race(const std::vector<Contender>& contenders, int runs) {
  std::vector<std::vector<double>> times(contenders.size());
  // One round more than asked for: with runs at 21 each contender is timed 22 times and 21 values
  // are kept.
  for (int run = 0; run < runs + 1; ++run) {
    for (std::size_t i = 0; i < contenders.size(); ++i) {
      const double t = Time(contenders[i].argv, contenders[i].env, contenders[i].status);
      if (run > 0) times[i].push_back(t);  // the first round warms the caches
    }
  }
  std::vector<double> medians;
  for (std::size_t i = 0; i < contenders.size(); ++i) {
    CheckFindings(contenders[i], fs::temp_directory_path() /
                                     ("ruk-bench-scan-output-" + std::to_string(getpid())));
    medians.push_back(Median(times[i]));
    std::printf("  %-44s %9.2f ms\n", contenders[i].label, medians.back() * 1000);
  }
  // In the order of the contenders; callers pick their ratios by index.
  return medians;
}

// The stream is a temporary, so the file is flushed and closed before the function returns and a
// child can read it at once.
void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string SmallFile(std::mt19937& random, int index) {
  std::string text = "file " + std::to_string(index) + "\n";
  while (text.size() < 2048) text += static_cast<char>('a' + random() % 26);
  // Always 2048 bytes: for index 7 the heading takes 7 and letters fill the other 2041. The
  // generator moves on between calls, so files with the same index still differ.
  return text;
}

// Owns a clamd process for its lifetime. The constructor returns only once the daemon answers, so
// contenders never pay for its loading.
class Daemon {
 public:
  Daemon(const fs::path& dir, const fs::path& database) : socket_((dir / "clamd.sock").string()) {
    config_ = (dir / "clamd.conf").string();
    // Foreground keeps clamd in the process that was spawned; if it detached, pid_ would name a
    // process that had already ended.
    Write(config_, "LocalSocket " + socket_ + "\nDatabaseDirectory " + database.string() +
                       "\nTemporaryDirectory " + dir.string() + "\nForeground yes\n");
    const auto start = Clock::now();
    pid_ = Start({"clamd", "-c", config_}, {}, (dir / "clamd.log").string());
    const ruk::tools::scanner::ClamdClient client(socket_);
    while (!client.Version()) {
      int status = 0;
      // WNOHANG makes this return 0 while clamd is still loading and its pid once it has ended, so
      // a failed start does not poll forever.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        std::fprintf(stderr, "clamd did not start (see %s/clamd.log)\n", dir.c_str());
        // Exiting here skips main's cleanup, which leaves the log named above in place to be read.
        std::exit(1);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::printf("  clamd ready after %.2f s\n",
                std::chrono::duration<double>(Clock::now() - start).count());
  }
  ~Daemon() {
    kill(pid_, SIGTERM);
    // Waits for the exit, so clamd no longer uses the directory when main deletes it.
    Wait(pid_);
  }
  const std::string& Socket() const { return socket_; }
  const std::string& Config() const { return config_; }

 private:
  std::string socket_, config_;
  pid_t pid_;
};

void Small(const fs::path& root, const std::string& scan, const std::string& eicar_db) {
  std::printf("One directory of 100 small files and 1 infected, one signature:\n");
  // A fixed seed gives the same file contents on each run of the benchmark.
  std::mt19937 random(1);
  const fs::path dir = root / "small", empty = root / "empty";
  fs::create_directories(dir);
  fs::create_directories(empty);
  for (int i = 0; i < 100; ++i)
    Write(dir / ("f" + std::to_string(i) + ".dat"), SmallFile(random, i));
  Write(dir / "virus.com", kEicar);
  const std::vector<std::string> env = {"RUK_SCAN_DATABASE=" + eicar_db, "RUK_CLAMD_SOCKET="};
  const auto files = Race({{"SCAN DIR /NOPAUSE /A",
                            {scan, dir, "/NOPAUSE", "/A"},
                            env,
                            1,
                            "Files scanned: 101   Infected: 1"},
                           {"clamscan -d DB --max-dir-recursion=1 DIR",
                            {"clamscan", "-d", eicar_db, "--max-dir-recursion=1", dir},
                            {},
                            1,
                            "Infected files: 1"}},
                          21);
  std::printf("  ratio SCAN / clamscan: %.2f (target at most 1.0)\n", files[0] / files[1]);
  // With no files to scan, what remains is mostly start-up and loading the database.
  const auto start = Race({{"SCAN EMPTY /NOPAUSE /A",
                            {scan, empty, "/NOPAUSE", "/A"},
                            env,
                            0,
                            "Files scanned: 0   Infected: 0"},
                           {"clamscan -d DB --max-dir-recursion=1 EMPTY",
                            {"clamscan", "-d", eicar_db, "--max-dir-recursion=1", empty},
                            {},
                            0,
                            "Infected files: 0"}},
                          21);
  std::printf("  ratio on an empty directory: %.2f (target at most 1.0)\n", start[0] / start[1]);
}

// Two digits a byte: 16 bytes give the 32 digits of an MD5 hash, 20 bytes a body pattern of 40
// digits.
std::string Hex(std::mt19937& random, std::size_t bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < bytes * 2; ++i) hex += digits[random() % 16];
  return hex;
}

void Big(const fs::path& root, const std::string& scan) {
  std::printf("Generated database of 300,000 hash and 20,000 body signatures:\n");
  std::mt19937 random(2);
  const fs::path db = root / "bigdb";
  fs::create_directories(db);
  {
    // The enclosing block closes both streams, so the databases are complete on disk before any
    // scanner loads them.
    std::ofstream hashes(db / "generated.hdb");
    for (int i = 0; i < 300000; ++i) {
      hashes << Hex(random, 16) << ":" << 1000 + random() % 100000 << ":Gen.Hash." << i << "\n";
    }
    std::ofstream bodies(db / "generated.ndb");
    for (int i = 0; i < 20000; ++i)
      bodies << "Gen.Body." << i << ":0:*:" << Hex(random, 20) << "\n";
    // The random signatures are not made to match anything; this one is what lets virus.com be
    // found.
    bodies << ruk::bench::EicarBodySignature();
  }
  // 20 archives of 5 directories, each with 4 small files; one infected file in all.
  std::vector<std::string> dirs;
  for (int archive = 0; archive < 20; ++archive) {
    for (int d = 0; d < 5; ++d) {
      const fs::path dir = root / "pass" / std::to_string(archive) / std::to_string(d);
      fs::create_directories(dir);
      for (int f = 0; f < 4; ++f) {
        Write(dir / ("f" + std::to_string(f) + ".exe"), SmallFile(random, f));
      }
      dirs.push_back(dir);
    }
  }
  Write(fs::path(dirs.back()) / "virus.com", kEicar);
  // The first directory is a clean one, hence the expected status 0 and 4 files for the contenders
  // below.
  const std::string one = dirs.front();

  const std::vector<std::string> without = {"RUK_SCAN_DATABASE=" + db.string(),
                                            "RUK_CLAMD_SOCKET="};
  // Started after the database is written, because clamd reads it while starting. It stops when
  // Big returns.
  Daemon daemon(root, db);
  // Nothing here creates the path ending in /none, so the signatures have to come from clamd.
  const std::vector<std::string> with = {"RUK_SCAN_DATABASE=" + root.string() + "/none",
                                         "RUK_CLAMD_SOCKET=" + daemon.Socket()};
  std::printf(" Per directory (4 files):\n");
  const auto per = Race(
      {{"SCAN without clamd",
        {scan, one, "/NOPAUSE", "/A"},
        without,
        0,
        "Files scanned: 4   Infected: 0"},
       {"SCAN through clamd",
        {scan, one, "/NOPAUSE", "/A"},
        with,
        0,
        "Files scanned: 4   Infected: 0"},
       {"clamdscan", {"clamdscan", "--config-file=" + daemon.Config(), "--no-summary", one}, {}, 0},
       {"clamdscan --fdpass",
        {"clamdscan", "--config-file=" + daemon.Config(), "--fdpass", "--no-summary", one},
        {},
        0}},
      21);
  std::printf("  ratio SCAN through clamd / clamdscan: %.2f (target at most 1.2)\n",
              per[1] / per[2]);
  std::printf("  ratio SCAN through clamd / clamdscan --fdpass: %.2f\n", per[1] / per[3]);

  std::printf(" Whole pass, 100 directories:\n");
  const auto pass = [&](const std::vector<std::string>& env) {
    const auto start = Clock::now();
    for (std::size_t i = 0; i < dirs.size(); ++i) {
      // Only the last directory holds virus.com, so the first 99 runs must end with 0 and the
      // hundredth with 1.
      Time({scan, dirs[i], "/NOPAUSE", "/A"}, env, i + 1 == dirs.size() ? 1 : 0);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  const double through = pass(with);
  const double alone = pass(without);
  std::printf("  %-44s %9.2f s\n  %-44s %9.2f s\n", "through clamd", through, "without clamd",
              alone);
  // Time without over time with: 60 s alone and 3 s through clamd would print 20.0x.
  std::printf("  speed-up through clamd: %.1fx (target at least 20)\n", alone / through);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string which = argc > 1 ? argv[1] : "";
  const fs::path build = BuildDir();
  const std::string scan = (build / "libexec/ruk/SCAN").string();
  const std::string eicar_db = (build / "share/ruk/ruk-eicar.ndb").string();
  std::string root = (fs::temp_directory_path() / "ruk-bench-scan-XXXXXX").string();
  // mkdtemp replaces the X's in place, so root holds the real directory name from here on.
  if (mkdtemp(root.data()) == nullptr) return 1;
  if (which.empty() || which == "small") Small(root, scan, eicar_db);
  if (which.empty() || which == "big") Big(root, scan);
  fs::remove_all(root);
  return 0;
}
