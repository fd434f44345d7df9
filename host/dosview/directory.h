#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

// A host directory as DOS sees it: its entries under their DOS names, in directory order.
namespace ruk::host::dosview {

struct Entry {
  std::string host_name;
  std::string dos_name;
};

// The entries of an open directory (the descriptor stays the caller's) in directory order:
// "." and ".." first when `with_dot_entries`, then by upper-cased DOS name byte by byte,
// ties by host name. Fails only when the directory cannot be read.
base::Result<std::vector<Entry>> ListDirectory(int directory_fd, bool with_dot_entries);

// The entry of `entries` a DOS name stands for: written exactly so, else in another case
// (the smallest host name on a tie); none when nothing matches. `entries` in any order, as
// ListDirectory names them.
const Entry* FindByDosName(const std::vector<Entry>& entries, std::string_view dos_name);

// The DOS name of the entry `host_name` of an open directory, among the other names there.
// A name not there (or in a directory that cannot be read) has its own DOS name.
std::string DosNameIn(int directory_fd, const std::string& host_name);

}  // namespace ruk::host::dosview
