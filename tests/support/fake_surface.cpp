#include "tests/support/fake_surface.h"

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

}  // namespace ruk::testing
