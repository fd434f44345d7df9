#pragma once

#include "screen/place.h"

// The main screen's box and the fields it leaves for others to write in: the command loop,
// the passes and the archive table's none-found exit all write into the same places.
namespace ruk::screen {

// The large blue box; the configuration dialog's pages use the same one.
inline constexpr Rect kMainBox{5, 1, 23, 80};

// The number of archives found, after "=> ".
inline constexpr Place kCountField{10, 55};
// The menu key's echo, after "Select: "; the cursor waits here for the key.
inline constexpr Place kKeyEntry{20, 63};
// The status text, after " Status: ": columns 11 to 79 of row 22.
inline constexpr Field kStatusField{{22, 11}, 69};
// The current-file panel: the archive's name after " Current File: ", and the state of its
// three steps behind their labels.
inline constexpr Field kCurrentFile{{16, 19}, 19};
inline constexpr Field kStampState{{18, 31}, 18};
inline constexpr Field kCommentState{{19, 31}, 18};
inline constexpr Field kScanState{{20, 31}, 18};

}  // namespace ruk::screen
