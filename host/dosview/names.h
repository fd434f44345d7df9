#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How host names become DOS names. A name's own DOS name depends on its bytes alone; the
// names of one directory are then made distinct from the directory's names alone, so every
// process computes the same DOS names without sharing any state but the filesystem.
namespace ruk::host::dosview {

// A character that may stand in a DOS name: A-Z a-z 0-9 _ and -.
bool IsUsable(char c);

// True when the host name is already a plain 8.3 name (at most 8 usable characters,
// optionally a dot and 1-3 more, not starting with "-", not a device name).
bool IsPlainName(std::string_view host_name);

// The 32-bit FNV-1a hash of the bytes.
std::uint32_t Fnv1a32(std::string_view bytes);

// The alias of a host name: two usable characters of the base, "~", five base-36 digits of
// the hash of the whole name, and the first three usable characters of the extension (only
// two of them when they read ZIP but the extension is not "zip" in some letter case).
std::string AliasOf(std::string_view host_name);

// The DOS names of all entries of one directory, given every host name in it ("." and ".."
// left out), in the same order. Plain names are their own. Where names share an alias, the
// smallest host name (byte by byte) keeps it and the others, smallest first, each take the
// nearest free alias with smaller digits (larger only when none is free), so that no two
// entries share a DOS name and no alias equals a plain name in any case.
std::vector<std::string> AssignDosNames(const std::vector<std::string>& host_names);

}  // namespace ruk::host::dosview
