#include "process/work_directory.h"

#include "base/result.h"
#include "host/dosview/abandon.h"
#include "host/dosview/remains.h"

namespace ruk::process {

namespace {

std::string PathBelow(const std::string& path, std::string_view suffix) {
  if (!path.empty() && path.back() == '\\' && !suffix.empty() && suffix.front() == '\\') {
    suffix.remove_prefix(1);
  }
  return path + std::string(suffix);
}

std::string NameOf(std::string_view suffix) {
  while (!suffix.empty() && suffix.front() == '\\') suffix.remove_prefix(1);
  return std::string(suffix);
}

}  // namespace

WorkDirectory::WorkDirectory(const std::string& path, std::string_view suffix)
    : path_(PathBelow(path, suffix)), name_(NameOf(suffix)) {}

WorkDirectory::~WorkDirectory() {
  // Left in the middle of an archive (an error ended the pass): its tree goes as it would
  // with a signal. Otherwise a signal afterwards removes nothing the normal end keeps.
  if (extracting_) {
    host::dosview::RemoveMarkedNow();
  } else {
    host::dosview::KeepIfEndedBySignal();
  }
}

WorkDirectory::Occupant WorkDirectory::Look() const {
  const auto there = host::dosview::IdentityOf(path_);
  if (!there) return Occupant::kNothing;
  return there == made_here_ ? Occupant::kThisRunsRemains : Occupant::kNotThisRuns;
}

void WorkDirectory::Extracting() {
  host::dosview::RemoveIfEndedBySignal(path_);
  extracting_ = true;
}

void WorkDirectory::Extracted() {
  made_here_ = host::dosview::IdentityOf(path_);
}

std::optional<std::string> WorkDirectory::RemoveRemains() {
  // Once the tree is gone, whatever appears there next was not made by this run.
  std::optional<std::string> why;
  const auto left = host::dosview::IdentityOf(path_);
  if (!left) {
    made_here_.reset();
  } else if (left == made_here_) {
    if (const base::Result<void> removed = host::dosview::RemoveTree(path_, *made_here_); removed) {
      made_here_.reset();
    } else {
      why = removed.failure().words;
    }
  }
  host::dosview::KeepIfEndedBySignal();
  extracting_ = false;
  return why;
}

}  // namespace ruk::process
