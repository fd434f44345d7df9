// Fuzz target for the whole console: program control with its real routines over a
// temporary directory, fed a key stream. The first bytes choose the directory (settings
// file, archives, a marker file that cannot be made, how key 4's shell ends); each further
// byte is one key. After them a fixed tail of keys that close every screen is typed.
// Keys come one a second, or at once with the one before (type-ahead).
// The program must end through ProgramEnd with status 0 within that tail (nothing waits
// for ever), every cursor shown lies on the screen, the terminal output the renderer makes
// of every frame, replayed into libvterm, shows exactly the last frame's glyphs, and nothing
// beside the directory changes.
#include <sys/stat.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cells/cp437.h"
#include "control/program.h"
#include "control/routines.h"
#include "control/start_up.h"
#include "control/traps.h"
#include "errors/errors.h"
#include "errors/traps.h"
#include "host/command_runner.h"
#include "host/dos_view.h"
#include "host/key_queue.h"
#include "host/terminal/renderer.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/fake_host.h"

namespace {

using ruk::fuzz::Check;
namespace fs = std::filesystem;

// Keys a byte stands for: menu digits, answers, line editing, extended keys, Ctrl+C.
const std::vector<std::string> kKeys = {
    "1",
    "2",
    "3",
    "4",
    "5",
    "Y",
    "N",
    "y",
    "n",
    " ",
    "\r",
    "\x1b",
    "\x08",
    "\x03",
    "a",
    "Z",
    "\"",
    "\\",
    ".",
    "*",
    "?",
    "\x7f",
    "0",
    "9",
    "\t",
    "\xe9",
    "\x01",
    "\xff",
    "~",
    "C.TXT ",
    "x",
    "\n",
    std::string("\0;", 2),  // F1
    std::string("\0H", 2),  // Up
    std::string("\0P", 2),  // Down
    std::string("\0K", 2),  // Left
    std::string("\0M", 2),  // Right
    std::string("\0G", 2),  // Home
    std::string("\0O", 2),  // End
    std::string("\0S", 2),  // Delete
    std::string("\0R", 2),  // Insert
    std::string("\0x", 2),  // Alt+1
};

// Typed after the fuzzed keys: ends a line entry, answers yes, ends the loop, takes any key.
const std::vector<std::string> kClosing = {"\r", "Y", "5", " "};
constexpr int kClosingRounds = 60;

// The drive: a root holding a canary file and the directory RUK works in.
struct Drive {
  fs::path root;
  fs::path work;
  fs::path canary;
  Drive() {
    std::string pattern = (fs::temp_directory_path() / "ruk-fuzz-console-XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr, "the temporary drive can be made");
    root = fs::canonical(pattern);
    work = root / "ZIPS";
    canary = root / "CANARY.TXT";
    fs::create_directory(work);
    std::ofstream(canary) << "canary";
  }
  ~Drive() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kEmptyZip = std::string("PK\x05\x06", 4) + std::string(18, '\0');

// The work directory afresh, as `choice` says.
void Furnish(const Drive& drive, std::uint8_t choice, std::uint8_t archives) {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(drive.work)) fs::remove_all(entry, ignored);
  switch (choice & 3) {
    case 0:
      break;  // no settings file: the missing-settings screen
    case 1:
      Write(drive.work / "RUK.CFG", "\"No\",\"\",\"No\",\"\",\"\",\"\",\"No\"\r\n");
      break;
    case 2:
      Write(drive.work / "RUK.CFG", "\"Yes\",\"C.TXT\",\"Yes\",\"Yes\",\"No\",\"No\",\"Yes\"\r\n");
      break;
    case 3:
      Write(drive.work / "RUK.CFG", "\"Yes\",\"C.TXT\"\r\n");  // short: read past its end
      break;
  }
  if ((choice & 4) != 0) fs::create_directory(drive.work / "RUK.PRO");  // cannot be made
  if ((choice & 8) != 0) Write(drive.work / "C.TXT", "a comment\r\n");
  // Up to 63 archives: the listing's pages, names of both cases, a directory named like one.
  const int count = archives & 63;
  for (int i = 0; i < count; ++i) {
    const std::string name = "A" + std::to_string(i) + ((i % 3 == 0) ? ".zip" : ".ZIP");
    Write(drive.work / name, kEmptyZip);
  }
  if ((archives & 64) != 0) fs::create_directory(drive.work / "DIR.ZIP");
}

// A typist: each key arrives a while after the one before it, or at once with it (typed
// ahead). Time passes only while the program waits. A wait without deadline when no key is
// left ends the run with KeysRanOut.
struct KeysRanOut {};

class Typist : public ruk::host::KeySource {
 public:
  explicit Typist(ruk::testing::FakeClock& clock) : clock_(clock) {}
  void Add(std::string key, bool at_once) {
    pending_.push_back({std::move(key), at_once ? std::chrono::seconds(0) : kGap});
  }
  int InputDescriptor() const override { return -1; }
  int RedrawDescriptor() const override { return -1; }
  void ReadAvailable(ruk::host::KeyQueue& keys) override { Arrive(keys); }
  bool WaitForKeys(ruk::host::KeyQueue& keys, std::size_t queued,
                   std::optional<ruk::host::TimePoint> deadline) override {
    for (;;) {
      Arrive(keys);
      if (keys.Size() > queued) return true;
      if (pending_.empty()) {
        if (!deadline) throw KeysRanOut{};
        if (clock_.Now() < *deadline) clock_.Set(*deadline);
        return false;
      }
      const ruk::host::TimePoint next = last_ + pending_.front().gap;
      if (deadline && next > *deadline) {
        if (clock_.Now() < *deadline) clock_.Set(*deadline);
        return false;
      }
      if (clock_.Now() < next) clock_.Set(next);
    }
  }
  void DiscardArrived() override {}

 private:
  static constexpr std::chrono::milliseconds kGap{1000};
  struct Key {
    std::string text;
    std::chrono::milliseconds gap;
  };
  void Arrive(ruk::host::KeyQueue& keys) {
    while (!pending_.empty() && last_ + pending_.front().gap <= clock_.Now()) {
      last_ += pending_.front().gap;
      keys.Push(std::move(pending_.front().text));
      pending_.pop_front();
    }
  }
  ruk::testing::FakeClock& clock_;
  std::deque<Key> pending_;
  ruk::host::TimePoint last_{};
};

// Key 4's shell: starts or not, and ends where the program may or may not follow.
class Shell : public ruk::host::CommandRunner {
 public:
  ruk::host::RunResult Run(std::string_view, const ruk::host::CommandEnvironment&,
                           ruk::host::ChildSurface&, ruk::host::KeyQueue&) override {
    ++runs;
    // A directory that cannot be entered: the program must stay and say so.
    if (ends_elsewhere) return {error, 0, "/nonexistent/ruk-fuzz"};
    return {error, 0, std::nullopt};
  }
  int runs = 0;
  int error = 0;
  bool ends_elsewhere = false;
};

// Every frame rendered for a terminal of the screen's size and replayed into libvterm.
class RenderedDisplay : public ruk::host::Display {
 public:
  RenderedDisplay() : renderer_(ruk::host::terminal::Palette::kSixteen) {
    vt_ = vterm_new(ruk::cells::kRows, ruk::cells::kColumns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    renderer_.Resize(ruk::cells::kColumns, ruk::cells::kRows);
  }
  ~RenderedDisplay() override { vterm_free(vt_); }
  RenderedDisplay(const RenderedDisplay&) = delete;
  RenderedDisplay& operator=(const RenderedDisplay&) = delete;

  void Present(const ruk::cells::CellBuffer& cells, const ruk::host::CursorShape& cursor) override {
    Check(cursor.row >= 1 && cursor.row <= ruk::cells::kRows, "the cursor's row is on the screen");
    Check(cursor.column >= 1 && cursor.column <= ruk::cells::kColumns,
          "the cursor's column is on the screen");
    std::string out;
    renderer_.Render(cells, cursor, out);
    vterm_input_write(vt_, out.data(), out.size());
    last_ = cells;
    last_cursor_ = cursor;
    ++presents;
  }
  void MaybePresent(const ruk::cells::CellBuffer&, const ruk::host::CursorShape&) override {}
  void Bell() override {}

  // The terminal shows the last frame's glyphs in every cell, and its cursor where it is.
  void CheckTerminal() const {
    for (int row = 1; row <= ruk::cells::kRows; ++row) {
      for (int column = 1; column <= ruk::cells::kColumns; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
        const std::uint8_t byte = last_.Get(row, column).character;
        const char32_t glyph = byte == 0 ? U' ' : ruk::cells::GlyphOf(byte);
        const char32_t shown = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
        Check(shown == glyph, "the terminal shows each cell's glyph");
      }
    }
    if (last_cursor_.visible) {
      VTermPos at{};
      vterm_state_get_cursorpos(vterm_obtain_state(vt_), &at);
      Check(at.row == last_cursor_.row - 1 && at.col == last_cursor_.column - 1,
            "the terminal's cursor is the console's");
    }
  }
  std::string LastFrame() const { return last_.Dump(); }
  int presents = 0;

 private:
  ruk::host::terminal::Renderer renderer_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  ruk::cells::CellBuffer last_;
  ruk::host::CursorShape last_cursor_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Drive drive;
  if (size < 3) return 0;
  Furnish(drive, data[0], data[1]);
  // Read after the run, which ends only by an exception (the analyser follows no catch).
  // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores)
  const std::string canary_before = Read(drive.canary);

  ruk::testing::FakeClock clock;
  Typist keys(clock);
  RenderedDisplay display;
  Shell shell;
  shell.error = (data[2] & 1) != 0 ? ruk::errors::kOutOfMemory : 0;
  shell.ends_elsewhere = ((data[2] >> 1) & 1) != 0;
  ruk::cells::CellBuffer cells;
  ruk::screen::Console console(ruk::screen::Console::Parts{cells, display, keys, clock, &shell});
  ruk::control::Program program{console, ruk::control::SystemRoutines(), {}};

  for (std::size_t at = 3; at < size; ++at) {
    keys.Add(kKeys[data[at] % kKeys.size()], (data[at] / kKeys.size()) % 2 == 1);
  }
  for (int round = 0; round < kClosingRounds; ++round) {
    for (const auto& key : kClosing) keys.Add(key, false);
  }

  const fs::path before = fs::current_path();  // NOLINT(clang-analyzer-deadcode.DeadStores)
  const std::string root_before = ruk::host::dosview::DriveRoot();
  ruk::host::dosview::SetDriveRoot(drive.root.string());
  fs::current_path(drive.work);
  ruk::errors::Arm(ruk::errors::Trap::kNone);
  ruk::errors::SetTrapRunning(false);
  ruk::control::InstallTraps(program);

  int status = -1;
  bool ran_out = false;
  try {
    ruk::control::StartUp(program);
  } catch (const ruk::errors::ProgramEnd& end) {
    status = end.status;
  } catch (const KeysRanOut&) {
    ran_out = true;
  }
  ruk::errors::SetDispatcher(nullptr);
  ruk::errors::SetReporter(nullptr);
  ruk::errors::Arm(ruk::errors::Trap::kNone);
  ruk::errors::SetTrapRunning(false);
  fs::current_path(before);
  ruk::host::dosview::SetDriveRoot(root_before);

  if (ran_out) std::fprintf(stderr, "%s", display.LastFrame().c_str());
  Check(!ran_out, "the closing keys end the program");
  Check(status == 0, "the program ends with status 0");
  Check(display.presents > 0, "something was shown");
  display.CheckTerminal();
  Check(Read(drive.canary) == canary_before, "the file beside the directory is unchanged");
  Check(fs::is_directory(drive.work), "the work directory is still there");
  return 0;
}
