#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cells/cell_buffer.h"
#include "host/child_surface.h"
#include "host/runner/output_guard.h"

struct VTerm;
struct VTermState;

namespace ruk::host::runner {

// A child's terminal: libvterm's state layer parses what the child writes, and its callbacks
// are applied to the console's cell buffer by terminal rules. The terminal starts at the
// console's cursor, in the console's current colours; rows brought in by scrolling take
// the pen's background (the console's until the child sets its own). Text becomes code
// page 437, colours the nearest of the 16 (8 for backgrounds). The alternate screen saves
// the buffer and gives it back. Nothing the child writes goes anywhere but the buffer.
class ChildScreen {
 public:
  using Sender = std::function<void(std::string_view bytes)>;

  explicit ChildScreen(ChildSurface& surface);
  ~ChildScreen();
  ChildScreen(const ChildScreen&) = delete;
  ChildScreen& operator=(const ChildScreen&) = delete;

  // Where the terminal's answers to queries and encoded keys go (the child's input).
  void SetSender(Sender sender);
  // Parses child output.
  void Feed(std::string_view bytes);
  // A message of the runner itself (code page 437 text), written like program output and
  // followed by a line end.
  void WriteMessage(std::string_view cp437_text);
  // Sends a DOS key text (one character, or 00h and a scan code) as the terminal's
  // keyboard would, honouring the child's keyboard modes.
  void SendKey(std::string_view key);

  // Gives back a buffer saved by the alternate screen, and leaves the surface's cursor
  // where the child's terminal has it.
  void Finish();
  // True when cells changed since the last call.
  bool TakeChanged();

 private:
  struct Pen {
    int foreground = -1;  // DOS colour 0-15; -1: the console's
    int background = -1;  // DOS colour 0-7; -1: the console's
    bool bold = false;
    bool reverse = false;
    bool blink = false;
  };

  std::uint8_t Attribute() const;
  cells::Cell Blank() const { return cells::Cell{' ', Attribute()}; }
  void EraseRect(int start_row, int end_row, int start_col, int end_col);
  void MoveRect(int dest_row, int dest_col, int src_row, int src_col, int rows, int cols);
  // Gives libvterm what the guard has let through.
  void Parse();

  friend struct ScreenCallbacks;

  ChildSurface& surface_;
  cells::CellBuffer& cells_;
  VTerm* vterm_ = nullptr;
  VTermState* state_ = nullptr;
  Sender sender_;
  Pen pen_;
  std::uint8_t console_attribute_;
  bool live_ = false;  // callbacks apply only after set-up
  bool changed_ = false;
  std::optional<cells::CellBuffer> saved_;  // the buffer under the alternate screen
  OutputGuard guard_;
  std::string screened_;  // let through by the guard, not yet parsed
};

}  // namespace ruk::host::runner
