/*
 * Turns one stat result into DOS attribute bits, a size and packed time words. StatEntry picks the
 * attribute by file type and passes the modification time to DosTimeDate, which clamps before
 * packing so that the year fits its bits.
 */
#include "host/dosview/entry_info.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace ruk::host::dosview {

void DosTimeDate(std::time_t when, std::uint16_t& time, std::uint16_t& date) {
  std::tm local{};
  // A time the calendar cannot hold lies far before or far after the date words' range.
  const bool converted = localtime_r(&when, &local) != nullptr;
  // tm_year counts from 1900, so 0 and 1000 fall into the lower and upper clamp below.
  if (!converted) local.tm_year = when < 0 ? 0 : 1000;
  if (local.tm_year < 80) {
    local = std::tm{};
    local.tm_year = 80;
    local.tm_mon = 0;
    local.tm_mday = 1;
  } else if (local.tm_year > 207) {
    local = std::tm{};
    local.tm_year = 207;
    local.tm_mon = 11;
    local.tm_mday = 31;
    local.tm_hour = 23;
    local.tm_min = 59;
    local.tm_sec = 58;
  }
  const int seconds = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second
  time = static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | seconds / 2);
  // The year has seven bits, 0 to 127: tm_year 207 (2107) gives 127. 1980-01-01 packs to 0 << 9 |
  // 1 << 5 | 1 = 0021h.
  date = static_cast<std::uint16_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 |
                                    local.tm_mday);
}

std::optional<EntryInfo> StatEntry(int directory_fd, const std::string& host_name) {
  struct stat st {};
  if (fstatat(directory_fd, host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  EntryInfo info;
  if (S_ISDIR(st.st_mode)) {
    info.attribute = kDirectory;
  } else if (S_ISREG(st.st_mode)) {
    info.attribute = kArchive;
    // Set only when nobody has write permission: mode 0444 is read-only, 0464 is not.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) info.attribute |= kReadOnly;
    info.size = st.st_size > 0x7FFFFFFF ? 0x7FFFFFFFu : static_cast<std::uint32_t>(st.st_size);
  } else if (S_ISLNK(st.st_mode)) {
    info.attribute = kArchive;
  } else {
    info.attribute = kArchive | kSystem;  // FIFO, socket, device
  }
  DosTimeDate(st.st_mtim.tv_sec, info.time, info.date);
  return info;
}

}  // namespace ruk::host::dosview
