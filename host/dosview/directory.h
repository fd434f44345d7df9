#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A host directory as DOS sees it: its entries under their DOS names, in directory order.
namespace ruk::host::dos {

struct Entry {
  std::string host_name;
  std::string dos_name;
};

// The entries of an open directory (the descriptor stays the caller's) in directory order:
// "." and ".." first when `with_dot_entries`, then by upper-cased DOS name byte by byte,
// ties by host name. Fails (none) only when the directory cannot be read.
std::optional<std::vector<Entry>> ListDirectory(int directory_fd, bool with_dot_entries);

// The entry of `entries` a DOS name stands for: written exactly so, else in another case
// (the smallest host name on a tie); none when nothing matches or when the name is an alias
// shared by two entries. `entries` in any order.
const Entry* FindByDosName(const std::vector<Entry>& entries, std::string_view dos_name);

}  // namespace ruk::host::dos
