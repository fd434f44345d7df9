#pragma once

#include <termios.h>

namespace ruk::host::terminal {

// The modes RUK reads keys in, made from the user's `modes`: no echo, no line editing, no
// signals or flow control from keys (Ctrl+C, Ctrl+S and Ctrl+Q arrive as keys), 8-bit
// bytes one at a time. Output processing stays as the user had it, so that a line end
// written by anyone (a sanitizer's report included) still starts its line.
termios RawModes(const termios& modes);

}  // namespace ruk::host::terminal
