#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// How host names become DOS names. Everything here depends on the name's bytes alone, so
// every process computes the same DOS name for a file without sharing any state.
namespace ruk::host::dos {

// A character that may stand in a DOS name: A-Z a-z 0-9 _ and -.
bool IsUsable(char c);

// True when the host name is already a plain 8.3 name (at most 8 usable characters,
// optionally a dot and 1-3 more, not starting with "-", not a device name).
bool IsPlainName(std::string_view host_name);

// The 32-bit FNV-1a hash of the bytes.
std::uint32_t Fnv1a32(std::string_view bytes);

// The alias of a host name: two usable characters of the base, "~", five base-36 digits of
// the hash of the whole name, and the first three usable characters of the extension.
std::string AliasOf(std::string_view host_name);

}  // namespace ruk::host::dos
