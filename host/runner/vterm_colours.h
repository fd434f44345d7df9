#pragma once

#include <vterm.h>

namespace ruk::host::runner {

// The DOS colour for a colour of the child's pen: -1 for the terminal's default colour,
// else the nearest of the 16 DOS colours (of the 8 dark ones for a background). ANSI
// colours 0-7 map to their DOS numbers (ANSI red 1 is DOS red 4), 8-15 to the bright ones.
int DosColourOf(const VTermColor& colour, bool background);

}  // namespace ruk::host::runner
