// Key 1's virus-scan pass through the scanning service (loaded before it, as key 1 loads it
// behind the stamp pass) against its peers, run side by side in interleaved rounds on the
// same archives and the same database (3,000,000 SHA-256 hash and 300,000 body signatures,
// made here, as bench/warm_engine makes it):
//   - the shell loop of a user who runs clamd: each archive extracted by unzip, scanned by
//     clamdscan --multiscan --fdpass to a clamd started here and loaded before the timing,
//     and removed;
//   - one clamscan -r over the whole extracted tree (its loading included).
// The work is checked before anything is timed: every side must find every planted file
// (one a directory, the EICAR string ahead of the filler) and, where it says so, scan every
// file.
//
//   scan_pass_vs_clamd TOOLS_DIR [medium|large|small] [ROUNDS]
//     medium  20 archives x 5 directories x 20 files of 100-200 KB (296 MB); 5 rounds
//             targets: <= 0.8 against clamdscan --multiscan, <= 0.2 against clamscan -r
//     large   the same with files of 100 KB-1 MB (1.1 GB); 1 round; the same targets
//     small   bench/warm_engine's tree: 5 directories of 4 files of 2 KB an archive, one
//             planted file in all; 5 rounds; target <= 0.3 against clamscan -r
// Each round's ratio is RUK's time over the peer's in that round; the median and the range
// over the rounds are printed, with the machine's load before each round.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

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
constexpr int kDirectories = 5;  // the top and 4 below it

struct Shape {
  const char* name;
  int files_per_directory;
  std::size_t smallest, largest;  // file sizes
  bool planted_in_every_directory;
  int rounds;
  bool with_clamdscan;
};

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

std::string Load() {
  std::ifstream loadavg("/proc/loadavg");
  std::string one, five;
  loadavg >> one >> five;
  return one + " (5 min " + five + ")";
}

// Runs a program with its output to `output`; its exit status, -1 when it did not end.
int RunProgram(const std::vector<std::string>& args, const std::string& output = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int status = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// One archive's contents as a tree, zipped by Info-ZIP zip; the number of planted files.
int MakeArchive(const Shape& shape, int a, std::uint64_t seed, const fs::path& content,
                const std::string& zips) {
  std::mt19937_64 random(seed * 1000 + static_cast<std::uint64_t>(a));
  int planted = 0;
  std::string filler;
  char archive[16];
  std::snprintf(archive, sizeof archive, "A%02d", a);
  for (int d = 0; d < kDirectories; ++d) {
    const fs::path dir = content / archive / (d == 0 ? "" : "D" + std::to_string(d));
    fs::create_directories(dir);
    for (int f = 0; f < shape.files_per_directory; ++f) {
      const std::size_t size = shape.smallest + random() % (shape.largest - shape.smallest + 1);
      filler.resize(size);
      for (std::size_t i = 0; i < size; i += 8) {
        std::uint64_t bits = random();
        for (std::size_t k = i; k < std::min(size, i + 8); ++k, bits >>= 8) {
          filler[k] = static_cast<char>('a' + (bits & 7));
        }
      }
      const bool plant = shape.planted_in_every_directory && f == 7;
      if (plant) filler.replace(0, std::string(ruk::bench::kEicar).size(), ruk::bench::kEicar);
      planted += plant ? 1 : 0;
      char name[16];
      std::snprintf(name, sizeof name, "F%02d.EXE", f);
      std::ofstream(dir / name, std::ios::binary) << filler;
    }
  }
  if (!shape.planted_in_every_directory && a == kArchives) {
    std::ofstream(content / archive / "D4" / "VIRUS.COM") << ruk::bench::kEicar;
    ++planted;
  }
  const std::string zip = zips + "/" + archive + ".ZIP";
  // The benchmark's own temporary paths, quoted: no outside input reaches the shell.
  const std::string command =
      "cd '" + (content / archive).string() + "' && zip -qr '" + zip + "' .";
  if (std::system(command.c_str()) != 0) {  // NOLINT(cert-env33-c)
    std::printf("zip failed\n");
    std::exit(1);
  }
  return planted;
}

// Every archive of a round made anew (`seed`), so that no side finds a file it has scanned
// before (the engines keep the hashes of clean files), and extracted by PKUNZIP into `tree`
// for clamscan. The number of planted files.
int MakeRound(const Shape& shape, std::uint64_t seed, const fs::path& root,
              const std::string& tools) {
  const fs::path content = root / "content", tree = root / "tree";
  const std::string zips = (root / "ZIPS").string();
  for (const fs::path& dir : {content, tree}) fs::remove_all(dir);
  for (int a = 1; a <= kArchives; ++a) {
    char name[16];
    std::snprintf(name, sizeof name, "A%02d.ZIP", a);
    fs::remove(zips + "/" + name);
  }
  std::vector<int> planted(kArchives + 1);
  std::vector<std::thread> makers;
  for (int a = 1; a <= kArchives; ++a) {
    makers.emplace_back([&, a] {
      planted[static_cast<std::size_t>(a)] = MakeArchive(shape, a, seed, content, zips);
      char name[16];
      std::snprintf(name, sizeof name, "A%02d.ZIP", a);
      RunProgram({tools + "/PKUNZIP", "-dq", zips + "/" + name, (tree / name).string()});
    });
    if (makers.size() == 8) {
      for (std::thread& maker : makers) maker.join();
      makers.clear();
    }
  }
  for (std::thread& maker : makers) maker.join();
  fs::remove_all(content);
  int sum = 0;
  for (const int n : planted) sum += n;
  return sum;
}

ruk::dirsvc::ZipTable Table() {
  ruk::dirsvc::ZipTable table;
  for (int i = 1; i <= kArchives; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "A%02d.ZIP     ", i);
    table.rows.emplace_back(name);
  }
  return table;
}

// What a side found and scanned; `files` is -1 where the side does not say.
struct Work {
  int found = 0;
  int files = -1;
};

// The sum of every "LABEL N" in `text`.
int Sum(const std::string& text, const std::string& label) {
  const std::regex number(label + " ([0-9]+)");
  int sum = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), number);
       it != std::sregex_iterator(); ++it) {
    sum += std::stoi((*it)[1]);
  }
  return sum;
}

// Key 1's scan pass through the service at `address`; the work read from its report.
Work RukPass(const std::string& tools, const std::string& address, Clock::duration& took) {
  ruk::host::runner::PtyCommandRunner pty(tools);
  ruk::testing::FakeHost host;
  ruk::screen::Console console(
      ruk::screen::Console::Parts{host.cells, host.display, host.keys, host.clock, &pty});
  console.Commands().SetCommandVariable("RUK_SCAN_SERVICE", address);
  const ruk::config::Settings settings =
      ruk::config::SettingsFromTexts({"No", "", "Yes", "No", "Yes", "No", "No"});
  ruk::process::FailedArchives failed;
  ruk::process::InfectedArchives infected;
  host.keys.Script({"k"});
  const auto start = Clock::now();
  ruk::process::ScanArchives(console, console.Commands(), settings, "C:\\ZIPS", Table(), kArchives,
                             "\\URK-DIR", failed, infected);
  took = Clock::now() - start;
  const std::string report = ReadAll("VIRUS.RPT");
  fs::remove("VIRUS.RPT");
  if (!failed.empty()) std::printf("  RUK: %zu archives failed\n", failed.size());
  if (report.find("loading the signatures here") != std::string::npos) {
    std::printf("  RUK: SCAN loaded its own signatures: the service did not serve the pass\n");
  }
  return {Sum(report, "   Infected:"), Sum(report, "Files scanned:")};
}

// The user's loop: per archive, unzip, clamdscan --multiscan --fdpass, remove.
Work ClamdscanLoop(const std::string& zips, const fs::path& work, const std::string& config,
                   const fs::path& log, Clock::duration& took) {
  const std::string loop =
      "for a in \"$1\"/*.ZIP; do unzip -qq -o \"$a\" -d \"$2\" || exit 9; "
      "clamdscan --multiscan --fdpass --no-summary --config-file=\"$3\" \"$2\"; "
      "[ $? -le 1 ] || exit 8; rm -rf \"$2\"; done";
  const auto start = Clock::now();
  const int status =
      RunProgram({"bash", "-c", loop, "loop", zips, work.string(), config}, log.string());
  took = Clock::now() - start;
  if (status != 0) std::printf("  clamdscan loop ended with %d (see %s)\n", status, log.c_str());
  const std::string out = ReadAll(log);
  int found = 0;
  for (std::size_t at = 0; (at = out.find(" FOUND\n", at)) != std::string::npos; ++at) ++found;
  return {found, -1};
}

Work ClamscanTree(const fs::path& db, const fs::path& tree, const fs::path& log,
                  Clock::duration& took) {
  const auto start = Clock::now();
  const int status =
      RunProgram({"clamscan", "-r", "--infected", "-d", db.string(), tree.string()}, log.string());
  took = Clock::now() - start;
  if (status != 1) std::printf("  clamscan ended with %d (see %s)\n", status, log.c_str());
  const std::string out = ReadAll(log);
  return {Sum(out, "Infected files:"), Sum(out, "Scanned files:")};
}

class Clamd {
 public:
  Clamd(const fs::path& dir, const fs::path& db) : socket_((dir / "clamd.sock").string()) {
    config_ = (dir / "clamd.conf").string();
    std::ofstream(config_) << "LocalSocket " << socket_ << "\nDatabaseDirectory " << db.string()
                           << "\nTemporaryDirectory " << dir.string() << "\nForeground yes\n";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "clamd.log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string program = "clamd";
    std::vector<std::string> args = {program, "-c", config_};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "clamd", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    const ruk::tools::scanner::ClamdClient client(socket_);
    while (pid_ > 0 && !client.Version()) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~Clamd() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Clamd(const Clamd&) = delete;
  Clamd& operator=(const Clamd&) = delete;
  bool Ready() const { return pid_ > 0; }
  const std::string& Config() const { return config_; }

 private:
  std::string socket_, config_;
  pid_t pid_ = -1;
};

struct Spread {
  double median, low, high;
};
Spread Of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

void PrintRatio(const char* against, const std::vector<double>& ratios, double target) {
  const Spread s = Of(ratios);
  std::printf("  ratio against %s: %.2f [%.2f-%.2f] over %zu rounds (target <= %.1f)%s\n", against,
              s.median, s.low, s.high, ratios.size(), target,
              s.median <= target ? "" : "  ABOVE TARGET");
}

bool ServiceAnswers(const std::string& address) {
  const auto client = ruk::tools::scanner::ClamdClient::Service(address);
  auto pipeline = client.OpenPipeline();
  const ruk::base::Result<std::string> version =
      pipeline ? (*pipeline)->Version() : ruk::base::Result<std::string>(pipeline.failure());
  if (!version) {
    std::printf("the service did not answer: %s\n", version.failure().words.c_str());
    return false;
  }
  return true;
}

bool Checked(const char* who, const Work& work, int planted, int files) {
  const bool good = work.found == planted && (work.files < 0 || work.files == files);
  if (!good) {
    std::printf("  %s did not do the work: %d found of %d planted, %d files scanned of %d\n", who,
                work.found, planted, work.files, files);
  }
  return good;
}

struct Ratios {
  std::vector<double> against_clamdscan, against_clamscan;
};

struct Places {
  std::string tools;
  fs::path root, db;
  const Clamd* clamd;  // none for the shapes timed against clamscan only
};

// The rounds, each on archives of its own; false when a side did not do the work.
bool RunRounds(const Shape& shape, int rounds, const Places& at, Ratios& ratios) {
  const std::string zips = (at.root / "ZIPS").string();
  const fs::path tree = at.root / "tree";
  for (int round = 0; round < rounds; ++round) {
    const int planted = MakeRound(shape, static_cast<std::uint64_t>(round) + 1, at.root, at.tools);
    const int files = kArchives * kDirectories * shape.files_per_directory +
                      (shape.planted_in_every_directory ? 0 : planted);
    fs::current_path(zips);
    // A service of its own for each pass, as key 1 starts one, loaded before the pass as
    // key 1 loads it behind the stamp pass; clamd has been running all along.
    ruk::host::scanservice::ServiceProcess service(at.tools + "/ruk-scan-service");
    const ruk::base::Result<std::string> started = service.Start();
    if (!started) {
      std::printf("the service could not start: %s\n", started.failure().words.c_str());
      return false;
    }
    const std::string address = *started;
    if (!ServiceAnswers(address)) return false;
    const std::string load = Load();
    Clock::duration ruk{}, clamdscan{}, clamscan{};
    bool good = true;
    const auto run_ruk = [&] {
      good &= Checked("RUK", RukPass(at.tools, address, ruk), planted, files);
    };
    const auto run_peers = [&] {
      if (at.clamd != nullptr) {
        good &= Checked("clamdscan",
                        ClamdscanLoop(zips, at.root / "work", at.clamd->Config(),
                                      at.root / "clamdscan.log", clamdscan),
                        planted, files);
      }
      good &= Checked("clamscan", ClamscanTree(at.db, tree, at.root / "clamscan.log", clamscan),
                      planted, files);
    };
    // Each round in a turned order, so that a change of load falls on every side alike.
    if (round % 2 == 0) {
      run_ruk();
      run_peers();
    } else {
      run_peers();
      run_ruk();
    }
    if (!good) return false;
    std::printf("  round %d (load %s): RUK %.2f s", round + 1, load.c_str(), Seconds(ruk));
    if (at.clamd != nullptr) {
      std::printf(", clamdscan loop %.2f s", Seconds(clamdscan));
      ratios.against_clamdscan.push_back(Seconds(ruk) / Seconds(clamdscan));
    }
    std::printf(", clamscan -r %.2f s\n", Seconds(clamscan));
    ratios.against_clamscan.push_back(Seconds(ruk) / Seconds(clamscan));
    if (round + 1 == rounds) {
      std::printf(
          "  work checked: every side found the %d planted files, RUK and clamscan scanned %d\n",
          planted, files);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: scan_pass_vs_clamd TOOLS_DIR [medium|large|small] [ROUNDS]\n");
    return 2;
  }
  const std::string which = argc > 2 ? argv[2] : "medium";
  const Shape shapes[] = {
      {"medium", 20, 100 << 10, 200 << 10, true, 5, true},
      {"large", 20, 100 << 10, 1 << 20, true, 1, true},
      {"small", 4, 2048, 2048, false, 5, false},
  };
  const Shape* shape = nullptr;
  for (const Shape& s : shapes) {
    if (which == s.name) shape = &s;
  }
  if (shape == nullptr) {
    std::fprintf(stderr, "scan_pass_vs_clamd: no shape '%s'\n", which.c_str());
    return 2;
  }
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : shape->rounds;
  const std::string tools = fs::absolute(argv[1]).string();
  const fs::path root = fs::temp_directory_path() / ("ruk-scanpass-" + std::to_string(getpid()));
  const fs::path db = root / "db";
  fs::create_directories(root / "ZIPS");
  std::printf("%s: %d archives x %d directories x %d files of %zu-%zu bytes; load %s\n",
              shape->name, kArchives, kDirectories, shape->files_per_directory, shape->smallest,
              shape->largest, Load().c_str());
  std::printf("making the database...\n");
  ruk::bench::MakeDatabase(db);
  setenv("RUK_SCAN_DATABASE", db.c_str(), 1);
  setenv("RUK_CLAMD_SOCKET", "", 1);

  std::unique_ptr<Clamd> clamd;
  if (shape->with_clamdscan) {
    clamd = std::make_unique<Clamd>(root, db);
    if (!clamd->Ready()) {
      std::printf("clamd did not start (see %s/clamd.log)\n", root.c_str());
      return 1;
    }
    // A daemon that has been running has scanned before: once here, untimed.
    fs::create_directories(root / "warm");
    std::ofstream(root / "warm" / "F.EXE") << std::string(100000, 'a') << ruk::bench::kEicar;
    RunProgram({"clamdscan", "--multiscan", "--fdpass", "--config-file=" + clamd->Config(),
                (root / "warm").string()});
  }
  ruk::host::dosview::SetDriveRoot(root.string());

  Ratios ratios;
  const bool good = RunRounds(*shape, rounds, {tools, root, db, clamd.get()}, ratios);
  if (good) {
    if (!ratios.against_clamdscan.empty()) {
      PrintRatio("clamdscan --multiscan --fdpass", ratios.against_clamdscan, 0.8);
    }
    PrintRatio("clamscan -r", ratios.against_clamscan, shape->with_clamdscan ? 0.2 : 0.3);
    std::printf("  load after: %s\n", Load().c_str());
  }
  clamd.reset();
  std::error_code ignored;
  fs::current_path("/", ignored);
  fs::remove_all(root, ignored);
  return good ? 0 : 1;
}
