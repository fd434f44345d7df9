#pragma once

#include <optional>
#include <string>
#include <string_view>

// The DOS view of the Linux filesystem: drive C: over the host root, DOS names (plain 8.3
// names as they are, aliases for every other name, one distinct name per entry of a
// directory), DOS paths to host paths. The program and the command runner compute the same
// names from the filesystem alone; the stand-in tools take host paths, the runner
// translating each word of their command line.
namespace ruk::host::dosview {

enum class Device { kNone, kNul, kCon, kUnavailable };

// The device a word names (NUL, CON, PRN, AUX, COM1-9, LPT1-9, CLOCK$), in any case, with
// or without a colon or an extension.
Device DeviceOf(std::string_view word);

// The own DOS name of a host name: the name itself when it is a plain 8.3 name, else its
// alias. It is the name's DOS name in its directory unless another name there has the same
// alias (see AssignDosNames).
std::string DosName(std::string_view host_name);

// The host path a DOS path stands for (drive optional, "\" or "/" separators, "." and ".."
// resolved). Components that name nothing are used as given. Empty when the path cannot
// be resolved (a path without a drive while the current directory is unknown, or a
// component that names nothing yet is the host name of an entry only its alias names).
std::optional<std::string> ToHostPath(std::string_view dos_path);

// The host name of the entry of host directory `directory` whose DOS name is `dos_name`
// (exact, then in another case); empty when none.
std::optional<std::string> LookupName(const std::string& directory, std::string_view dos_name);
// The same in an open directory (AT_FDCWD: the current directory), at any depth.
std::optional<std::string> LookupName(int directory_fd, std::string_view dos_name);

// True when `word`, taken as a host name, names an entry of the open directory that the
// word as a DOS name does not (a name that is not plain, named only by its alias). Such a
// word must fail as not found, never reach that entry as it was typed.
bool IsHostOnlyName(int directory_fd, std::string_view word);

// The host current directory; empty when it cannot be determined (deleted under us).
std::optional<std::string> CurrentHostDirectory();

// The DOS path of an absolute host path, every component by its DOS name ("C:\" for the
// root); empty when the path lies outside the drive.
std::optional<std::string> ToDosPath(const std::string& host_path);

// Roots drive C: at a host directory instead of "/" (tests only).
void SetDriveRoot(std::string host_root);
const std::string& DriveRoot();

}  // namespace ruk::host::dosview
