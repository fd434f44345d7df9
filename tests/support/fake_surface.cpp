/*
 * Writes text into borrowed cells at a cursor, and at each showing copies the whole buffer as
 * text, so that another thread can wait on the copy without touching the live cells.
 */
#include "tests/support/fake_surface.h"

#include "tests/support/eventually.h"

#include <thread>

namespace ruk::testing {

void FakeSurface::SetColor(int foreground, int background) {
  attribute_ = cells::MakeAttribute(foreground, background);
}

void FakeSurface::Write(std::string_view text) {
  for (char character : text) {
    cells_.Put(row_, column_, cells::Cell{static_cast<std::uint8_t>(character), attribute_});
    ++column_;
  }
}

void FakeSurface::ClearScreen() {
  cells_.Fill(cells::Cell{' ', attribute_});
  row_ = 1;
  column_ = 1;
}

void FakeSurface::SetCursor(int row, int column) {
  row_ = row;
  column_ = column;
}

void FakeSurface::PresentCursorShown() {
  ++presents;
  MaybePresent();
}

void FakeSurface::MaybePresent() {
  // Dumped before locking, so a waiter is held up only for the swap.
  std::string rows = cells_.Dump();
  std::lock_guard lock(shown_mutex_);
  shown_.swap(rows);
}

bool FakeSurface::WaitUntilShown(const std::function<bool(const std::string&)>& condition,
                                 std::chrono::seconds limit) {
  return Eventually(
      [&] {
        std::lock_guard lock(shown_mutex_);
        // The condition runs with the mutex held, so it must not cause a showing itself.
        return !shown_.empty() && condition(shown_);
      },
      limit, std::chrono::milliseconds(5));
}

}  // namespace ruk::testing
