#include "tools/scanner/engine.h"

#include <clamav.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "tools/scanner/limits.h"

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

bool Initialised(std::string& error) {
  static std::once_flag once;
  static cl_error_t result = CL_SUCCESS;
  std::call_once(once, [] {
    cl_set_clcb_msg(KeepMessage);
    result = cl_init(CL_INIT_DEFAULT);
  });
  if (result != CL_SUCCESS) error = std::string("libclamav did not start: ") + cl_strerror(result);
  return result == CL_SUCCESS;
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
    const cl_error_t result = cl_engine_set_num(engine, field, value);
    if (result != CL_SUCCESS) return result;
  }
  return CL_SUCCESS;
}

std::string Why(cl_error_t result) {
  std::string why = cl_strerror(result);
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

// Why `path` cannot hold temporary files; empty when it can.
std::string UnusableDirectory(const char* path) {
  struct stat info {};
  if (stat(path, &info) != 0) return std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return "not a directory";
  if (access(path, W_OK | X_OK) != 0) return std::strerror(errno);
  return "";
}

// The engine's temporary directory, `warning` saying why TMPDIR was passed over; empty
// with `error` when there is none.
std::string TemporaryDirectory(std::string& warning, std::string& error) {
  constexpr const char* kFallback = "/tmp";
  const char* named = std::getenv("TMPDIR");
  if (named != nullptr && *named != '\0') {
    const std::string why = UnusableDirectory(named);
    if (why.empty()) return named;
    warning = "Warning: TMPDIR (" + std::string(named) + ") cannot be used (" + why +
              "): temporary files go to " + kFallback;
  }
  if (const std::string why = UnusableDirectory(kFallback); !why.empty()) {
    error = std::string("no temporary directory can be used (") + kFallback + ": " + why + ")";
    return "";
  }
  return kFallback;
}

// libclamav's words when it could not make a scan's temporary directory: it then answers
// clean without having scanned.
constexpr const char* kNoTemporaryDirectory = "temporary directory";

}  // namespace

Engine::Loaded Engine::Load(const std::string& database) {
  std::string error;
  if (!Initialised(error)) return {nullptr, error, ""};
  cl_engine* engine = cl_engine_new();
  if (engine == nullptr) return {nullptr, "no memory for the engine", ""};
  LastMessage().clear();
  unsigned signatures = 0;
  std::string warning;
  const std::string temporary = TemporaryDirectory(warning, error);
  cl_error_t result = SetLimits(engine);
  if (!error.empty()) {
    // no temporary directory
  } else if (result != CL_SUCCESS) {
    error = std::string("the scan limits cannot be set: ") + cl_strerror(result);
  } else if ((result = cl_engine_set_str(engine, CL_ENGINE_TMPDIR, temporary.c_str())) !=
             CL_SUCCESS) {
    error = std::string("its temporary directory cannot be set: ") + cl_strerror(result);
  } else if (IsEmptyDirectory(database)) {
    error = "it is empty";
  } else if ((result = cl_load(database.c_str(), engine, &signatures, CL_DB_STDOPT)) !=
             CL_SUCCESS) {
    error = "it cannot be loaded: " + Why(result);
  } else if (signatures == 0) {
    error = "it holds no signature";
  } else if ((result = cl_engine_compile(engine)) != CL_SUCCESS) {
    error = "it cannot be compiled: " + Why(result);
  }
  if (!error.empty()) {
    cl_engine_free(engine);
    return {nullptr, error, ""};
  }
  return {std::unique_ptr<Engine>(new Engine(engine, signatures)), "", warning};
}

Engine::~Engine() {
  cl_engine_free(engine_);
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
  const cl_error_t result = cl_scandesc(fd, name.c_str(), &signature, &scanned, engine_, &options);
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
      return {Outcome::kIncomplete, std::string("over a scan limit: ") + cl_strerror(result)};
    default:
      return {Outcome::kNotScanned, cl_strerror(result)};
  }
}

}  // namespace ruk::tools::scanner
