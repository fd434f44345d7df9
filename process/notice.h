#pragma once

#include <string>

#include "cells/colour.h"
#include "process/pass_watcher.h"
#include "screen/console.h"

namespace ruk::process {

// A line of the pass's own in light red on black; the colours before it are kept for what follows.
inline void Notice(screen::Console& console, PassWatcher& watcher, const std::string& text) {
  watcher.Notice(text);
  const int foreground = console.Foreground();
  const int background = console.Background();
  console.SetColor(cells::Colour::kLightRed, cells::Colour::kBlack);
  console.WriteLine(text);
  console.SetColor(foreground, background);
}

}  // namespace ruk::process
