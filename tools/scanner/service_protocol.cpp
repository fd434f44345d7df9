/*
 * Turns verdicts into one-line answers and back, and keeps a scan pass's marks as empty files next
 * to the service's socket. Encoding and decoding share kWords, so a new outcome needs a suffix
 * there for both to agree. Has and Set open the directory afresh each time; when it is not
 * private, Has finds no mark and Set leaves none.
 */
#include "tools/scanner/service_protocol.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/unique_fd.h"

namespace ruk::tools::scanner::service {

namespace {

struct Word {
  Outcome outcome;
  std::string_view suffix;
};

constexpr Word kWords[] = {
    {Outcome::kInfected, " FOUND"},
    {Outcome::kIncomplete, " INCOMPLETE"},
    {Outcome::kNotScanned, " NOTSCANNED"},
};

// The directory, opened without following a link, when it is this user's alone.
base::UniqueFd OpenPrivate(const std::string& directory) {
  if (directory.empty()) return {};
  base::UniqueFd fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  // Checked on the opened descriptor, so the result holds for the very directory used afterwards.
  // Mode 0700 passes; 0750 has group bits within 077 and is refused.
  if (!fd.Valid() || fstat(fd.Get(), &info) != 0 || info.st_uid != geteuid() ||
      (info.st_mode & 077) != 0) {
    return {};
  }
  return fd;
}

}  // namespace

std::string EncodeVerdict(const Verdict& verdict) {
  if (verdict.outcome == Outcome::kClean) return "OK";
  for (const Word& word : kWords) {
    if (word.outcome == verdict.outcome) return verdict.detail + std::string(word.suffix);
  }
  return verdict.detail + " NOTSCANNED";
}

std::optional<Verdict> DecodeVerdict(std::string_view answer) {
  if (answer == "OK") return Verdict{Outcome::kClean, ""};
  // "X FOUND" gives kInfected with the detail "X". No suffix ends in another, so the table's order
  // does not matter.
  for (const Word& word : kWords) {
    if (answer.ends_with(word.suffix)) {
      return Verdict{word.outcome,
                     std::string(answer.substr(0, answer.size() - word.suffix.size()))};
    }
  }
  return std::nullopt;
}

const char* MarkName(Mark mark) {
  return mark == Mark::kClamdUnresponsive ? "clamd-unresponsive" : "service-unresponsive";
}

PassDirectory::PassDirectory(const std::string& socket_path) {
  const std::size_t slash = socket_path.rfind('/');
  // "/a/b" gives "/a"; "b" and "/b" leave directory_ empty, which OpenPrivate refuses.
  if (slash != std::string::npos && slash > 0) directory_ = socket_path.substr(0, slash);
}

bool PassDirectory::Has(Mark mark) const {
  const base::UniqueFd fd = OpenPrivate(directory_);
  struct stat info {};
  return fd.Valid() && fstatat(fd.Get(), MarkName(mark), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

void PassDirectory::Set(Mark mark) const {
  const base::UniqueFd fd = OpenPrivate(directory_);
  if (!fd.Valid()) return;
  // O_EXCL fails when the mark already stands, which does no harm: only its existence counts.
  const base::UniqueFd made(
      openat(fd.Get(), MarkName(mark), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

}  // namespace ruk::tools::scanner::service
