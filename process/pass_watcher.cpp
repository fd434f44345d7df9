/*
 * Forwards a pass's waits to the console it is given and inherits the empty logging steps, so the
 * watcher keeps nothing between calls.
 */
#include "process/pass_watcher.h"

#include <string>

#include "cells/colour.h"
#include "screen/frames.h"

namespace ruk::process {
namespace {

using cells::Blinking;
using cells::Colour;

class ScreenWatcher : public PassWatcher {
 public:
  void Pause(screen::Console& console, int pause_seconds) override { console.Pause(pause_seconds); }
  void ScanCompletedPrompt(screen::Console& console) override {
    // The first text is 32 bytes long: 31 blanks, then the one-byte mark.
    screen::HitAnyKeyPrompt(console, std::string(31, ' ') + "\xAF", "\xAE",
                            Blinking(Colour::kLightRed), Colour::kBrightWhite, Colour::kBlack,
                            screen::PromptEnd::kStayOnRow, screen::PromptCursor::kAsItWas);
  }
};

}  // namespace

PassWatcher& OnScreen() {
  // Built on the first call and shared by every caller, so none may delete it.
  static ScreenWatcher watcher;
  return watcher;
}

}  // namespace ruk::process
