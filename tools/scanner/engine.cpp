#include "tools/scanner/engine.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "tools/scanner/libclamav_calls.h"
#include "tools/scanner/limits.h"
#include "tools/scanner/temporary_directory.h"

namespace ruk::tools::scanner {

namespace {

// libclamav's own messages would go to standard error, unfitted, into the log; the last
// error is kept to say why a load failed.
std::string& LastMessage() {
  thread_local std::string message;
  return message;
}

void KeepMessage(enum cl_msg severity, const char*, const char* message, void*) {
  if (severity == CL_MSG_ERROR && message != nullptr) {
    std::string text = message;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    LastMessage() = text;
  }
}

// libclamav loaded and started, once for the process.
base::Result<void> Initialised() {
  static std::once_flag once;
  static base::Result<void> started;
  std::call_once(once, [] {
    if (started = libclamav::Load(); !started) return;
    libclamav::cl_set_clcb_msg(KeepMessage);
    const cl_error_t result = libclamav::cl_init(CL_INIT_DEFAULT);
    if (result != CL_SUCCESS) {
      started = base::Failure{
          0, std::string("libclamav did not start: ") + libclamav::cl_strerror(result)};
    }
  });
  return started;
}

cl_error_t SetLimits(cl_engine* engine) {
  const std::pair<cl_engine_field, long long> settings[] = {
      {CL_ENGINE_MAX_FILESIZE, static_cast<long long>(limits::kMaxFileBytes)},
      {CL_ENGINE_MAX_SCANSIZE, static_cast<long long>(limits::kMaxScanBytes)},
      {CL_ENGINE_MAX_RECURSION, limits::kMaxRecursion},
      {CL_ENGINE_MAX_FILES, limits::kMaxFiles},
      {CL_ENGINE_MAX_SCANTIME, limits::kMaxScanMilliseconds},
  };
  for (const auto& [field, value] : settings) {
    const cl_error_t result = libclamav::cl_engine_set_num(engine, field, value);
    if (result != CL_SUCCESS) return result;
  }
  return CL_SUCCESS;
}

std::string Why(cl_error_t result) {
  std::string why = libclamav::cl_strerror(result);
  if (!LastMessage().empty()) why += " (" + LastMessage() + ")";
  return why;
}

// The system's database directory is empty until the database has been downloaded.
bool IsEmptyDirectory(const std::string& path) {
  std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(path.c_str()), closedir);
  if (!directory) return false;
  while (const dirent* entry = readdir(directory.get())) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) return false;
  }
  return true;
}

// libclamav's words when it could not make a scan's temporary directory: it then answers
// clean without having scanned.
constexpr const char* kNoTemporaryDirectory = "temporary directory";

// Files up to this size are read whole into a buffer of the scanning thread's own, kept
// from file to file, and scanned from memory. libclamav would otherwise map every file
// into fresh anonymous pages and read it there: each first write to such a page costs a
// fault that flushes the translation caches of every core running a thread of the
// process, so that threads scanning at once slow each other down.
constexpr off_t kInMemoryBytes = 2 << 20;

// The first `size` bytes of `fd` (fewer should it end sooner) into `bytes`; false, with
// errno set, when it cannot be read.
bool ReadWhole(int fd, std::size_t size, std::vector<char>& bytes, std::size_t& got) {
  if (bytes.size() < size) bytes.resize(size);
  got = 0;
  while (got < size) {
    const ssize_t read = pread(fd, bytes.data() + got, size - got, static_cast<off_t>(got));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return false;
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  return true;
}

}  // namespace

std::string Engine::SystemDirectory() {
  return Initialised() ? libclamav::cl_retdbdir() : "";
}

base::Result<Engine::Loaded> Engine::Load(const std::string& database) {
  if (base::Result<void> started = Initialised(); !started) return std::move(started).failure();
  cl_engine* engine = libclamav::cl_engine_new();
  if (engine == nullptr) return base::Failure{ENOMEM, "no memory for the engine"};
  LastMessage().clear();
  unsigned signatures = 0;
  std::string warning;
  const base::Result<std::string> temporary =
      ChooseTemporaryDirectory(std::getenv("TMPDIR"), warning);
  std::string error;
  cl_error_t result = SetLimits(engine);
  if (!temporary) {
    error = temporary.failure().words;
  } else if (result != CL_SUCCESS) {
    error = std::string("the scan limits cannot be set: ") + libclamav::cl_strerror(result);
  } else if ((result = libclamav::cl_engine_set_str(engine, CL_ENGINE_TMPDIR,
                                                    temporary->c_str())) != CL_SUCCESS) {
    error = std::string("its temporary directory cannot be set: ") + libclamav::cl_strerror(result);
  } else if (IsEmptyDirectory(database)) {
    error = "it is empty";
  } else if ((result = libclamav::cl_load(database.c_str(), engine, &signatures, CL_DB_STDOPT)) !=
             CL_SUCCESS) {
    error = "it cannot be loaded: " + Why(result);
  } else if (signatures == 0) {
    error = "it holds no signature";
  } else if ((result = libclamav::cl_engine_compile(engine)) != CL_SUCCESS) {
    error = "it cannot be compiled: " + Why(result);
  }
  if (!error.empty()) {
    libclamav::cl_engine_free(engine);
    return base::Failure{0, error};
  }
  return Loaded{std::unique_ptr<Engine>(new Engine(engine, signatures)), warning};
}

Engine::~Engine() {
  libclamav::cl_engine_free(engine_);
}

Verdict Engine::Scan(int fd, const std::string& name) const {
  cl_scan_options options{};
  options.parse = ~0u;  // every format libclamav can open, archives included
  options.general = CL_SCAN_GENERAL_HEURISTICS;
  // Limits and encryption raise alerts instead of passing silently as clean.
  options.heuristic = CL_SCAN_HEURISTIC_EXCEEDS_MAX | CL_SCAN_HEURISTIC_ENCRYPTED_ARCHIVE |
                      CL_SCAN_HEURISTIC_ENCRYPTED_DOC;
  const char* signature = nullptr;
  unsigned long scanned = 0;
  LastMessage().clear();
  cl_error_t result = CL_SUCCESS;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      info.st_size <= kInMemoryBytes) {
    thread_local std::vector<char> bytes;
    std::size_t got = 0;
    if (!ReadWhole(fd, static_cast<std::size_t>(info.st_size), bytes, got)) {
      return {Outcome::kNotScanned, std::string("cannot read it: ") + std::strerror(errno)};
    }
    cl_fmap_t* map = libclamav::cl_fmap_open_memory(bytes.data(), got);
    if (map == nullptr) return {Outcome::kNotScanned, "no memory to scan it"};
    result = libclamav::cl_scanmap_callback(map, name.c_str(), &signature, &scanned, engine_,
                                            &options, nullptr);
    libclamav::cl_fmap_close(map);
  } else {
    result = libclamav::cl_scandesc(fd, name.c_str(), &signature, &scanned, engine_, &options);
  }
  switch (result) {
    case CL_CLEAN:
      if (LastMessage().find(kNoTemporaryDirectory) != std::string::npos) {
        return {Outcome::kNotScanned, "the engine could not make its temporary directory"};
      }
      return {Outcome::kClean, ""};
    case CL_VIRUS:
      return FromSignatureName(signature != nullptr ? signature : "an unnamed signature");
    case CL_ETIMEOUT:
      return {Outcome::kIncomplete, "the scan took longer than the time limit"};
    case CL_EMAXREC:
    case CL_EMAXSIZE:
    case CL_EMAXFILES:
      return {Outcome::kIncomplete,
              std::string("over a scan limit: ") + libclamav::cl_strerror(result)};
    default:
      return {Outcome::kNotScanned, libclamav::cl_strerror(result)};
  }
}

}  // namespace ruk::tools::scanner
