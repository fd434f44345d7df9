/*
 * Runs the scanner and a clamd daemon as child processes for the tests, and makes the files they
 * work on. RunScanTool puts an argument list and an environment together, hands them to Spawn,
 * waits for the child and reads its two captured streams back into a ScanResult. Clamd writes a
 * configuration into its own temporary directory and starts through the same Spawn and
 * Environment. Its constructors return without waiting, so Ready has to succeed before a test
 * relies on the daemon.
 */
#include "tests/scan/scan_support.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/eventually.h"
#include "tools/scanner/clamd_client.h"

extern char** environ;

namespace ruk::testing::scan {

namespace {

constexpr const char* kClamd = "/usr/sbin/clamd";

// Starts argv[0], which must be a path since posix_spawn does not search PATH, with just the given
// environment. The caller has to reap the returned pid with waitpid.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& out_path, const std::string& err_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // Both arrays point into the caller's strings, which outlive the call, and need a null pointer
  // at the end.
  std::vector<char*> args, env;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  for (const auto& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
  env.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns the error number itself instead of setting errno.
  const int error = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

// Lays the changes over the test process's own environment. The socket entry goes in first, so a
// caller's entry for the same key replaces it.
std::vector<std::string> Environment(
    const std::map<std::string, std::optional<std::string>>& changes) {
  std::map<std::string, std::optional<std::string>> all = {{"RUK_CLAMD_SOCKET", ""}};
  for (const auto& [key, value] : changes) all[key] = value;
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string assignment = *entry;
    // A name in the map is dropped here even when it gets a new value below, so it does not appear
    // twice.
    if (!all.contains(assignment.substr(0, assignment.find('='))))
      environment.push_back(assignment);
  }
  for (const auto& [key, value] : all) {
    if (value) environment.push_back(key + "=" + *value);
  }
  return environment;
}

}  // namespace

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void WriteZip(const std::string& path,
              const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("cannot create " + path);
  for (const auto& [name, bytes] : entries) {
    // The final 0 leaves the buffer with the caller: libzip reads the bytes in zip_close, so
    // entries must stay alive until then.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
      // A source belongs to the archive only once zip_file_add succeeds, so after a failure it is
      // freed here.
      zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("cannot add " + name);
    }
  }
  if (zip_close(archive) != 0) throw std::runtime_error("cannot write " + path);
}

// Turns "not\n  available" into "not available". The replacement holds no newline, so the loop
// ends.
std::string Joined(std::string out) {
  for (std::size_t at; (at = out.find("\n  ")) != std::string::npos;) out.replace(at, 3, " ");
  return out;
}

std::vector<std::string> ScanResult::Lines() const {
  std::vector<std::string> lines;
  std::istringstream text(out);
  std::string line;
  while (std::getline(text, line)) lines.push_back(line);
  return lines;
}

// For "Infected: virus.com -- X" the prefix has 10 characters and " -- " is found at 19, which
// leaves the 9 of the name. Without " -- " the count is huge and substr stops at the end of the
// line.
std::set<std::string> ScanResult::Named(const std::string& kind) const {
  std::set<std::string> names;
  const std::string prefix = kind + ": ";
  for (const std::string& line : Lines()) {
    if (!line.starts_with(prefix)) continue;
    const std::size_t end = line.find(" -- ", prefix.size());
    names.insert(line.substr(prefix.size(), end - prefix.size()));
  }
  return names;
}

namespace {

// A directory every user may enter, holding copies of build outputs, for the whole run.
const TempDir& Reachable() {
  static const TempDir dir;
  static const bool opened = chmod(dir.Path().c_str(), 0755) == 0;
  static_cast<void>(opened);
  return dir;
}

std::string ReachableCopy(const std::string& from, const std::string& name,
                          std::filesystem::perms mode) {
  const std::string to = Reachable() / name;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  // Set after the copy, because copy_file brings the source's permissions along.
  std::filesystem::permissions(to, mode);
  return to;
}

}  // namespace

const std::string& TestDatabase() {
  static const std::string path =
      ReachableCopy(RUK_TEST_DATABASE, "ruk-eicar.ndb", std::filesystem::perms(0644));
  return path;
}

ScanResult RunScanTool(const std::vector<std::string>& args,
                       std::map<std::string, std::optional<std::string>> environment,
                       const std::vector<std::string>& prefix) {
  TempDir capture;
  std::vector<std::string> argv = prefix;
  if (prefix.empty()) {
    argv.push_back(SCAN_TOOL);
  } else {
    // Static, so the tool is copied once, by the first run with a prefix.
    static const std::string reachable =
        ReachableCopy(SCAN_TOOL, "SCAN", std::filesystem::perms(0755));
    argv.push_back(reachable);
  }
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = Spawn(argv, Environment(environment), capture / "out", capture / "err");
  int status = 0;
  // A signal can interrupt the wait; the child is then still to be reaped.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ScanResult result;
  // A child killed by a signal counts as 128 plus its number, as in a shell: SIGKILL, 9, gives
  // 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFile(capture / "out");
  result.err = ReadFile(capture / "err");
  return result;
}

bool Clamd::Installed() {
  return access(kClamd, X_OK) == 0;
}

// dir_ is declared before socket_ and so exists when the socket path is built. "Foreground yes"
// keeps the daemon in the spawned process, so that pid_ stays the one to wait for and to signal.
Clamd::Clamd(const std::string& database_directory) : socket_(dir_ / "clamd.sock") {
  WriteFile(dir_ / "clamd.conf", "LocalSocket " + socket_ + "\nDatabaseDirectory " +
                                     database_directory + "\nTemporaryDirectory " + dir_.Path() +
                                     "\nForeground yes\nAlertExceedsMax yes\n"
                                     "AlertEncryptedArchive yes\nAlertEncryptedDoc yes\n");
  pid_ = Spawn({kClamd, "-c", dir_ / "clamd.conf"}, Environment({}), dir_ / "log", dir_ / "log2");
}

namespace {

// A TCP port nobody listens on now.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // Port 0 asks the kernel to choose one; getsockname then tells which.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(fd);
    throw std::runtime_error("no free port");
  }
  close(fd);
  return ntohs(address.sin_port);
}

}  // namespace

Clamd::Clamd(const std::string& database_directory, std::size_t stream_max_bytes)
    : socket_(dir_ / "clamd.sock") {
  const int port = FreePort();
  tcp_ = "tcp:127.0.0.1:" + std::to_string(port);
  WriteFile(dir_ / "clamd.conf",
            "LocalSocket " + socket_ + "\nTCPSocket " + std::to_string(port) +
                "\nTCPAddr 127.0.0.1\nStreamMaxLength " + std::to_string(stream_max_bytes) +
                "\nDatabaseDirectory " + database_directory + "\nTemporaryDirectory " +
                dir_.Path() +
                "\nForeground yes\nAlertExceedsMax yes\nAlertEncryptedArchive yes\n"
                "AlertEncryptedDoc yes\n");
  pid_ = Spawn({kClamd, "-c", dir_ / "clamd.conf"}, Environment({}), dir_ / "log", dir_ / "log2");
}

// Runs before the members are destroyed, so the daemon has ended before dir_ goes.
Clamd::~Clamd() {
  Stop();
}

bool Clamd::Ready(std::string& why) {
  const tools::scanner::ClamdClient client(socket_);
  bool ended = false;
  const bool answered = Eventually(
      [&] {
        // An answer or an ended child both stop the polling; `ended` tells them apart afterwards.
        // WNOHANG makes waitpid return at once while the child still runs.
        if (client.Version()) return true;
        int status = 0;
        ended = pid_ < 0 || waitpid(pid_, &status, WNOHANG) == pid_;
        return ended;
      },
      std::chrono::seconds(120), std::chrono::milliseconds(20));
  if (ended) {
    // The child has been reaped and its pid may be reused, so Stop must not signal it.
    pid_ = -1;
    why = "clamd ended: " + ReadFile(dir_ / "log") + ReadFile(dir_ / "log2");
    return false;
  }
  if (!answered) why = "clamd did not answer: " + ReadFile(dir_ / "log");
  return answered;
}

void Clamd::Stop() {
  // Makes a second call harmless, such as the destructor's after an explicit Stop.
  if (pid_ < 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  unlink(socket_.c_str());
}

}  // namespace ruk::testing::scan
