#pragma once

#include <vterm.h>

#include <string>
#include <vector>

namespace ruk::host::terminal::testing {

// A real terminal emulator (libvterm) that the renderer's bytes are fed to, so that tests
// check what a terminal shows rather than which bytes were sent.
class VtermScreen {
 public:
  VtermScreen(int rows, int columns);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void Feed(const std::string& bytes);
  void Resize(int rows, int columns);
  // The cell at 1-based row and column.
  VTermScreenCell Cell(int row, int column) const;
  // The character of a cell (an erased cell shows a blank).
  char32_t Character(int row, int column) const;
  VTermPos Cursor() const;  // 0-based
  bool CursorVisible() const { return cursor_visible_; }

  // Cells (1-based row, column) that changed since the last call.
  std::vector<VTermPos> TakeDamage();

 private:
  static int OnDamage(VTermRect rect, void* user);
  static int OnProperty(VTermProp prop, VTermValue* value, void* user);

  VTerm* vterm_;
  VTermScreen* screen_;
  bool cursor_visible_ = true;
  std::vector<VTermPos> damage_;
};

}  // namespace ruk::host::terminal::testing
