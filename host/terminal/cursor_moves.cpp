#include "host/terminal/cursor_moves.h"

#include <cstdlib>

namespace ruk::host::terminal {
namespace {

// ESC [ n letter, with n left out where it is the default 1.
std::string Csi(int n, char letter) {
  std::string sequence = "\x1b[";
  if (n != 1) sequence += std::to_string(n);
  sequence += letter;
  return sequence;
}

void KeepShorter(std::string& best, std::string candidate) {
  if (candidate.size() < best.size()) best = std::move(candidate);
}

// ESC [ row ; column H, with the defaults left out.
std::string Absolute(TerminalPosition to) {
  std::string sequence = "\x1b[";
  if (to.row != 1 || to.column != 1) {
    sequence += std::to_string(to.row);
    if (to.column != 1) {
      sequence += ';';
      sequence += std::to_string(to.column);
    }
  }
  sequence += 'H';
  return sequence;
}

// Moves within the row (`from` on the row of `to`), where shorter than `best`.
void AlongTheRow(TerminalPosition from, TerminalPosition to, std::string& best) {
  // Carriage return never depends on the column, nor on a pending wrap.
  KeepShorter(best, to.column == 1 ? std::string("\r") : Csi(to.column, 'G'));
  if (from.column == 0) return;
  const int right = to.column - from.column;
  if (right > 0) KeepShorter(best, Csi(right, 'C'));
  if (right < 0 && right >= -3)
    KeepShorter(best, std::string(static_cast<std::size_t>(-right), '\b'));
  if (right < 0) KeepShorter(best, Csi(-right, 'D'));
  if (right > 0) KeepShorter(best, "\r" + Csi(to.column - 1, 'C'));
}

// Moves to another row, where shorter than `best`.
void ToAnotherRow(TerminalPosition from, TerminalPosition to, std::string& best) {
  const int down = to.row - from.row;
  // Line feeds after a carriage return: right whether or not the terminal adds the return.
  if (to.column == 1 && down > 0 && down <= 4)
    KeepShorter(best, "\r" + std::string(static_cast<std::size_t>(down), '\n'));
  if (from.column != 0 && from.column == to.column)
    KeepShorter(best, down > 0 ? Csi(down, 'B') : Csi(-down, 'A'));
}

}  // namespace

std::string CursorMove(TerminalPosition from, TerminalPosition to) {
  if (from == to && from.column != 0) return {};
  std::string best = Absolute(to);
  if (from.row == 0) return best;
  if (to.row == from.row) {
    AlongTheRow(from, to, best);
  } else {
    ToAnotherRow(from, to, best);
  }
  return best;
}

}  // namespace ruk::host::terminal
