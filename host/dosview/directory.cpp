/*
 * Pairs the host names of a directory with their DOS names and looks entries up in either
 * direction. ListDirectory is the base: it names the whole directory at once, since an alias can
 * depend on its neighbours, and the lookups search its result. Plain names skip that reading where
 * they can. No listing is kept between calls, so a lookup answers from the directory as it stands
 * at that moment.
 */
#include "host/dosview/directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/ascii.h"
#include "base/directory_names.h"
#include "host/dos_view.h"
#include "host/dosview/names.h"

namespace ruk::host::dosview {
namespace {

struct Keyed {
  std::string key;  // upper-cased DOS name
  Entry entry;
};

}  // namespace

base::Result<std::vector<Entry>> ListDirectory(int directory_fd, bool with_dot_entries) {
  base::Result<std::vector<std::string>> listed = base::NamesIn(directory_fd);
  if (!listed) return std::move(listed).failure();
  std::vector<std::string> host_names = std::move(*listed);
  std::vector<std::string> dos_names = AssignDosNames(host_names);
  std::vector<Keyed> keyed;
  keyed.reserve(host_names.size());
  for (std::size_t i = 0; i < host_names.size(); ++i) {
    // The key is built before the DOS name is moved from, because a braced list is evaluated left
    // to right.
    keyed.push_back(
        {base::AsciiUpper(dos_names[i]), {std::move(host_names[i]), std::move(dos_names[i])}});
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.key != b.key) return a.key < b.key;  // std::string compares bytes as unsigned
    return a.entry.host_name < b.entry.host_name;
  });
  std::vector<Entry> entries;
  entries.reserve(keyed.size() + 2);
  if (with_dot_entries) {
    entries.push_back({".", "."});
    entries.push_back({"..", ".."});
  }
  for (auto& item : keyed) entries.push_back(std::move(item.entry));
  return entries;
}

const Entry* FindByDosName(const std::vector<Entry>& entries, std::string_view dos_name) {
  for (const auto& entry : entries) {
    if (entry.dos_name == dos_name) return &entry;
  }
  // Only plain names can tie in another case (DATA.ZIP, data.zip): aliases are upper case.
  const std::string wanted = base::AsciiUpper(dos_name);
  // Reached only without an exact match: for data.zip among Data.zip and DATA.ZIP, the smaller
  // host name DATA.ZIP wins, whatever the order of the entries.
  const Entry* best = nullptr;
  for (const auto& entry : entries) {
    if (base::AsciiUpper(entry.dos_name) != wanted) continue;
    if (best == nullptr || entry.host_name < best->host_name) best = &entry;
  }
  return best;
}

std::string DosNameIn(int directory_fd, const std::string& host_name) {
  // A tie-break moves only aliases, so a plain name is settled without reading the directory.
  if (IsPlainName(host_name)) return host_name;
  if (const auto entries = ListDirectory(directory_fd, false)) {
    for (const auto& entry : *entries) {
      if (entry.host_name == host_name) return entry.dos_name;
    }
  }
  return AliasOf(host_name);  // not there, or the directory cannot be read
}

bool IsHostOnlyName(int directory_fd, std::string_view word) {
  if (word.empty() || word == "." || word == ".." || word.find('/') != std::string_view::npos) {
    return false;
  }
  const std::string name(word);
  struct stat info {};
  // With an entry "my file", that same word exists on the host but matches no DOS name, and an
  // empty lookup compares unequal to the name, so the result is true.
  return fstatat(directory_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         LookupName(directory_fd, word) != name;
}

std::optional<std::string> LookupName(int directory_fd, std::string_view dos_name) {
  if (dos_name.empty() || dos_name == "." || dos_name == "..") return std::nullopt;
  if (dos_name.find('/') != std::string_view::npos) return std::nullopt;
  // A plain name that exists as written is its own DOS name: no need to read the directory.
  const std::string name(dos_name);
  struct stat info {};
  // The link itself is examined, so a symbolic link whose target is missing still counts as an
  // entry.
  if (IsPlainName(name) && fstatat(directory_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    return name;
  }
  const auto entries = ListDirectory(directory_fd, false);
  if (!entries) return std::nullopt;
  const Entry* found = FindByDosName(*entries, dos_name);
  if (found == nullptr) return std::nullopt;
  // Copied out, because found points into entries, which ends with this call.
  return found->host_name;
}

std::optional<std::string> LookupName(const std::string& directory, std::string_view dos_name) {
  const int fd = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  auto name = LookupName(fd, dos_name);
  close(fd);
  return name;
}

}  // namespace ruk::host::dosview
