// A stand-in program for the runner's tests; what it does depends on the name it is run
// under (the tests copy it into a tools directory of their own):
//   PKZIP, PKUNZIP, SCAN, RECORD: appends what it was given (arguments, standard input and
//     output, working directory, open descriptors, signal state, terminal) to record.txt
//     beside itself, then writes "<NAME> ran" to standard output;
//   EMIT: writes its arguments with %e %n %r %t %% %xNN decoded, and exits (a backslash
//     would make the word a DOS path);
//   ASK: asks the terminal where the cursor is and writes "got ROW;COLUMN";
//   FLOOD N: writes N numbered lines;
//   QUERY N: asks the terminal N device-attribute queries without ever reading its input,
//     then writes "done";
//   STUCK: writes "waiting" and waits for a signal;
//   BGJOB: leaves a background process that ignores SIGHUP and keeps writing to the
//     terminal for a minute, writes its process id to bgjob.pid beside itself, and exits.
#include <dirent.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string Escaped(const std::string& text) {
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c > 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string Link(const std::string& path) {
  std::array<char, 4096> buffer{};
  const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size() - 1);
  return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

std::string KindOf(int fd) {
  if (isatty(fd)) return "tty";
  struct stat info {};
  if (fstat(fd, &info) != 0) return "closed";
  if (S_ISCHR(info.st_mode) && major(info.st_rdev) == 1 && minor(info.st_rdev) == 3) return "null";
  if (S_ISREG(info.st_mode)) return "file " + Escaped(Link("/proc/self/fd/" + std::to_string(fd)));
  return "other";
}

std::string OpenDescriptors() {
  std::string list;
  DIR* directory = opendir("/proc/self/fd");
  if (directory == nullptr) return "?";
  const int own = dirfd(directory);
  std::vector<int> fds;
  while (const dirent* entry = readdir(directory)) {
    if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
    const int fd = std::atoi(entry->d_name);
    if (fd != own) fds.push_back(fd);
  }
  closedir(directory);
  std::sort(fds.begin(), fds.end());
  for (int fd : fds) list += (list.empty() ? "" : ",") + std::to_string(fd);
  return list;
}

std::string SignalState() {
  sigset_t blocked;
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  std::string blocked_list, ignored_list;
  for (int sig = 1; sig < 32; ++sig) {
    if (sigismember(&blocked, sig)) blocked_list += " " + std::to_string(sig);
    struct sigaction action {};
    sigaction(sig, nullptr, &action);
    if (action.sa_handler == SIG_IGN) ignored_list += " " + std::to_string(sig);
  }
  return "blocked" + blocked_list + "\nignored" + ignored_list + "\n";
}

std::string ReadInput() {
  if (isatty(0)) return "";
  std::string text;
  std::array<char, 4096> buffer;
  ssize_t n;
  while ((n = read(0, buffer.data(), buffer.size())) > 0 && text.size() < 65536) {
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return text;
}

int Record(const std::string& name, int argc, char** argv) {
  std::string record = "run " + name + "\n";
  for (int i = 1; i < argc; ++i) record += "arg " + Escaped(argv[i]) + "\n";
  std::array<char, 4096> cwd{};
  record += "cwd " + Escaped(getcwd(cwd.data(), cwd.size()) ? cwd.data() : "?") + "\n";
  record += "fds " + OpenDescriptors() + "\n";
  record += "stdin " + KindOf(0) + "\n";
  record += "stdout " + KindOf(1) + "\n";
  record += "stderr " + KindOf(2) + "\n";
  record += "input " + Escaped(ReadInput()) + "\n";
  record += SignalState();
  record += std::string("leader ") + (getsid(0) == getpid() ? "yes" : "no") + "\n";
  record += std::string("controlling ") + (tcgetsid(2) == getsid(0) ? "yes" : "no") + "\n";
  winsize size{};
  ioctl(2, TIOCGWINSZ, &size);
  record += "size " + std::to_string(size.ws_row) + "x" + std::to_string(size.ws_col) + "\n";
  const char* term = std::getenv("TERM");
  record += std::string("term ") + (term ? term : "") + "\n";
  const char* extra = std::getenv("RUK_TEST_EXTRA");
  record += std::string("extra ") + (extra ? extra : "<unset>") + "\n";
  const char* service = std::getenv("RUK_SCAN_SERVICE");
  record += std::string("service ") + (service ? service : "<unset>") + "\n";
  record += "end\n";
  const std::string exe = Link("/proc/self/exe");
  std::ofstream(exe.substr(0, exe.rfind('/')) + "/record.txt", std::ios::app) << record;
  std::printf("%s ran\n", name.c_str());
  return 0;
}

std::string Decoded(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p != '%' || p[1] == '\0') {
      out += *p;
      continue;
    }
    ++p;
    switch (*p) {
      case 'e':
        out += '\x1b';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        const std::string hex(p + 1, std::min<std::size_t>(2, std::strlen(p + 1)));
        out += static_cast<char>(std::strtol(hex.c_str(), nullptr, 16));
        p += hex.size();
        break;
      }
      default:
        out += *p;
        break;
    }
  }
  return out;
}

void WriteAll(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(1, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Asks the terminal where the cursor is and writes the reply.
int Ask() {
  termios modes{};
  tcgetattr(0, &modes);
  termios raw = modes;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  tcsetattr(0, TCSANOW, &raw);
  WriteAll("\x1b[6n");
  std::string reply;
  char c;
  while (read(0, &c, 1) == 1 && c != 'R') reply += c;
  tcsetattr(0, TCSANOW, &modes);
  WriteAll("got " + reply.substr(reply.find('[') + 1));
  return 0;
}

// Writes `lines` numbered lines in large chunks.
int Flood(long lines) {
  std::string chunk;
  for (long i = 1; i <= lines; ++i) {
    chunk += "line " + std::to_string(i) + "\r\n";
    if (chunk.size() > 8192) {
      WriteAll(chunk);
      chunk.clear();
    }
  }
  WriteAll(chunk);
  return 0;
}

// Sends `count` device-attribute queries without echo, then "done".
int Query(long count) {
  termios modes{};
  tcgetattr(0, &modes);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  tcsetattr(0, TCSANOW, &modes);
  std::string queries;
  for (long i = 0; i < count; ++i) queries += "\x1b[c";
  WriteAll(queries);
  WriteAll("done");
  return 0;
}

[[noreturn]] void Stuck() {
  WriteAll("waiting");
  for (;;) pause();
}

// Leaves a job behind that ignores hang-ups and writes a dot every 100 ms for a minute; its
// process id goes to bgjob.pid beside this program.
int BackgroundJob() {
  WriteAll("started");  // before the job's first dot
  const pid_t job = fork();
  if (job == 0) {
    signal(SIGHUP, SIG_IGN);
    for (int i = 0; i < 600; ++i) {
      WriteAll(".");
      usleep(100 * 1000);
    }
    _exit(0);
  }
  const std::string exe = Link("/proc/self/exe");
  std::ofstream(exe.substr(0, exe.rfind('/')) + "/bgjob.pid") << job;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string name = argv[0];
  name = name.substr(name.rfind('/') + 1);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (const auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);

  if (name == "EMIT") {
    for (int i = 1; i < argc; ++i) WriteAll(Decoded(argv[i]));
    return 0;
  }
  if (name == "ASK") return Ask();
  if (name == "FLOOD") return Flood(argc > 1 ? std::atol(argv[1]) : 1000);
  if (name == "QUERY") return Query(argc > 1 ? std::atol(argv[1]) : 1000);
  if (name == "STUCK") Stuck();
  if (name == "BGJOB") return BackgroundJob();
  return Record(name, argc, argv);
}
