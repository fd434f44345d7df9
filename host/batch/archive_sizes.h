#pragma once

#include <cstdint>
#include <string_view>

namespace ruk::host::batch {

// The size in bytes of the file of the current directory whose DOS name is `dos_name`, as
// large as it is (the DOS view's sizes stop at 2 GB); 0 when there is none.
std::uint64_t ArchiveSize(std::string_view dos_name);

}  // namespace ruk::host::batch
