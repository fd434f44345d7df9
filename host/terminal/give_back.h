#pragma once

#include <termios.h>

namespace ruk::host::terminal::give_back {

// The terminal is given back on every way out: the normal one, exit(), the terminating
// signals (SIGTERM, SIGHUP, SIGINT, SIGQUIT: given back, then the program dies by the same
// signal), a stop (SIGTSTP: given back, raw again on SIGCONT, or at once where the kernel
// drops the stop of an orphaned process group), a crash, std::terminate and
// a sanitizer's death (given back, then the handler that was there before runs, so the
// sanitizer's report still comes out). Everything the handlers use is static, and they
// only call async-signal-safe functions. One terminal at a time.

// Takes the terminal: raw modes on `input` (whose own modes are `saved`), the handlers
// installed. `wake` is written a byte when a resize or a continue wants the waiting loop.
// False (errno set) when the modes cannot be set.
bool Take(int input, int output, const termios& saved, const termios& raw, int wake);
bool Held();

// Where the cursor is left when the terminal is given back: the console's cursor (until
// something is shown, the cursor stays where it is).
void SetReturnCursor(int row, int column);

// Gives the terminal back at once: default colours, the cursor shown at the return
// cursor, the saved modes exactly. Idempotent; async-signal-safe. The last screen stays.
void GiveBack();
// The normal way out, after GiveBack: the handlers are put back as they were.
void Release();

// The terminal hung up (its input reads end of file or fails): the way out of SIGHUP,
// taken even where hang-ups are ignored, since no one is left to type or to see: given
// back, the running child's process groups ended and reaped, the marked work directory
// removed, then the program dies by SIGHUP. Does not return.
[[noreturn]] void EndByHangUp();

// Set by the handlers, taken by the waiting loop.
bool TakeResized();
bool TakeContinued();

}  // namespace ruk::host::terminal::give_back
