#pragma once

#include <string_view>

struct VTerm;

namespace ruk::host::runner {

// Types a DOS key text (one character, or 00h and a scan code) on the terminal's keyboard,
// so that the bytes sent follow the modes the child has set (application cursor keys and
// the like). Keys without an equivalent (00h 00h) send nothing.
void EncodeKey(VTerm* vterm, std::string_view key);

}  // namespace ruk::host::runner
