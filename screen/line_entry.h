#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ruk::screen {

// The editing model of a typed line: the text, the cursor within it (0 to its length)
// and the overwrite/insert mode. It knows nothing of the screen, so the console can lay
// the text out wherever the entry started.
class LineEntry {
 public:
  // The longest entry; a key that would make it longer sounds the bell and does nothing.
  static constexpr std::size_t kMaxLength = 255;

  enum class Outcome {
    kEdited,   // handled (possibly without any change)
    kBell,     // refused: sound the bell, nothing changed
    kEnter,    // the entry is complete
    kBreak,    // Ctrl+C: the program is to end
    kIgnored,  // a key the entry does not use
  };

  // Applies one key text ("x", or 00h and a scan code).
  Outcome Apply(std::string_view key);

  const std::string& Text() const { return text_; }
  std::size_t Cursor() const { return cursor_; }
  bool InsertMode() const { return insert_; }

 private:
  // Puts `characters` at the cursor in the current mode; false when that would make
  // the entry too long (then nothing changes).
  bool Put(std::string_view characters);
  void WordLeft();
  void WordRight();

  std::string text_;
  std::size_t cursor_ = 0;
  bool insert_ = false;
};

}  // namespace ruk::screen
