#pragma once

#include <string>

#include "screen/console.h"

namespace ruk::process {

// A line of the pass's own in 12 on 0; the colours before it are kept for what follows.
inline void Notice(screen::Console& console, const std::string& text) {
  const int foreground = console.Foreground();
  const int background = console.Background();
  console.SetColor(12, 0);
  console.WriteLine(text);
  console.SetColor(foreground, background);
}

}  // namespace ruk::process
