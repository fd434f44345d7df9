// Bytes the renderer sends to the terminal for the main screen: a full paint, a change of
// one 12-cell field, and a repaint of an unchanged screen (targets: 6,400, 64 and 0).
#include <cstdio>
#include <string>

#include "cells/cell_buffer.h"
#include "config/settings.h"
#include "host/terminal/renderer.h"
#include "mainscreen/main_screen.h"
#include "screen/console.h"
#include "screen/main_screen_fields.h"

namespace {

using namespace ruk;

// Swallows what the console would show, so the bytes counted in Measure are just those the
// renderer itself writes to its string.
class NoDisplay : public host::Display {
 public:
  void Present(const cells::CellBuffer&, const host::CursorShape&) override {}
  void MaybePresent(const cells::CellBuffer&, const host::CursorShape&) override {}
  void Bell() override {}
};

class NoKeys : public host::KeySource {
 public:
  int InputDescriptor() const override { return -1; }
  int RedrawDescriptor() const override { return -1; }
  void ReadAvailable(host::KeyQueue&) override {}
  // Returns at once whatever the deadline, so no step of the measurement can block on a key.
  bool WaitForKeys(host::KeyQueue&, std::size_t, std::optional<host::TimePoint>) override {
    return false;
  }
  void DiscardArrived() override {}
};

class StillClock : public host::Clock {
 public:
  host::TimePoint Now() const override { return {}; }
};

struct Figures {
  std::size_t full = 0;
  std::size_t field = 0;
  std::size_t unchanged = 0;
};

// All three figures come from one renderer, in this order: the field and unchanged figures mean
// something only against the screen painted just before them. A fresh renderer for each would have
// no earlier screen to compare with.
Figures Measure(host::terminal::Palette palette) {
  cells::CellBuffer cells;
  NoDisplay display;
  NoKeys keys;
  StillClock clock;
  screen::Console console({cells, display, keys, clock});
  config::Settings settings =
      config::SettingsFromTexts({"Yes", "COMMENT.TXT", "Yes", "No", "No", "No", "Yes"});
  console.SetColor(7, 0);
  console.ClearScreen();
  mainscreen::DrawMainScreen(console, settings, "C:\\ZIPS\\ARCHIVES");
  console.MoveTo(screen::kCountField, 0);
  console.SetColor(14, 1);
  console.WriteNumber(17);

  host::terminal::Renderer renderer(palette);
  // Taken once, before the field is written, and passed to all three renders, so a moved cursor
  // adds no bytes to the later figures.
  const host::CursorShape cursor{console.Row(), console.CursorColumn(), false};
  Figures figures;
  std::string out;
  renderer.Render(cells, cursor, out);
  figures.full = out.size();

  // The current-file field takes an archive's name.
  console.MoveTo(16, 18, 0);
  console.SetColor(14, 0);
  // Eight characters, a dot and three more: exactly the 12 cells the 64-byte target is set for.
  console.Write("ARCHIVE1.ZIP");
  // Emptied so that size() counts this render alone and not the full paint before it.
  out.clear();
  renderer.Render(cells, cursor, out);
  figures.field = out.size();

  out.clear();
  renderer.Render(cells, cursor, out);
  figures.unchanged = out.size();
  return figures;
}

}  // namespace

int main() {
  const struct {
    const char* name;
    ruk::host::terminal::Palette palette;
  } palettes[] = {{"16 colours", ruk::host::terminal::Palette::kSixteen},
                  {"24-bit colours", ruk::host::terminal::Palette::kTrueColor}};
  bool met = true;
  for (const auto& p : palettes) {
    const Figures f = Measure(p.palette);
    std::printf(
        "main screen, %s: full paint %zu bytes (target <= 6400), 12-cell field %zu bytes "
        "(target <= 64), unchanged %zu bytes (target 0)\n",
        p.name, f.full, f.field, f.unchanged);
    // One miss makes the result false for good, yet the loop goes on, so the other palette's
    // figures are still printed.
    met = met && f.full <= 6400 && f.field <= 64 && f.unchanged == 0;
  }
  std::printf("%s\n", met ? "targets met" : "TARGETS MISSED");
  return met ? 0 : 1;
}
