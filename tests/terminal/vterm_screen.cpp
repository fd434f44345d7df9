/*
 * Runs bytes through libvterm and records what its screen layer reports back. Feed parses and then
 * flushes, and the static callbacks reach the object through the user pointer to fill the damage
 * list and the cursor flag. Cell reads and damage count from 1, Cursor and libvterm from 0.
 */
#include "vterm_screen.h"

namespace ruk::host::terminal::testing {
namespace {

VTermScreenCallbacks MakeCallbacks(int (*damage)(VTermRect, void*),
                                   int (*property)(VTermProp, VTermValue*, void*)) {
  VTermScreenCallbacks callbacks{};
  callbacks.damage = damage;
  callbacks.settermprop = property;
  return callbacks;
}

}  // namespace

VtermScreen::VtermScreen(int rows, int columns) : vterm_(vterm_new(rows, columns)) {
  vterm_set_utf8(vterm_, 1);
  screen_ = vterm_obtain_screen(vterm_);
  // libvterm keeps the pointer rather than a copy, so the table must outlive the screens that use
  // it.
  static const VTermScreenCallbacks callbacks = MakeCallbacks(OnDamage, OnProperty);
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_CELL);
  vterm_screen_reset(screen_, 1);
  // The hard reset reports the blank screen as damage; clearing keeps that out of the first
  // TakeDamage.
  damage_.clear();
}

VtermScreen::~VtermScreen() {
  vterm_free(vterm_);
}

void VtermScreen::Feed(const std::string& bytes) {
  vterm_input_write(vterm_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

void VtermScreen::Resize(int rows, int columns) {
  vterm_set_size(vterm_, rows, columns);
}

VTermScreenCell VtermScreen::Cell(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return cell;
}

char32_t VtermScreen::Character(int row, int column) const {
  const uint32_t first = Cell(row, column).chars[0];
  return first == 0 ? U' ' : static_cast<char32_t>(first);
}

VTermPos VtermScreen::Cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position;
}

std::vector<VTermPos> VtermScreen::TakeDamage() {
  std::vector<VTermPos> damage;
  damage.swap(damage_);
  return damage;
}

int VtermScreen::OnDamage(VTermRect rect, void* user) {
  auto* self = static_cast<VtermScreen*>(user);
  // The end row and column are exclusive: row 0 to 1, columns 2 to 4 gives (1,3) and (1,4). A cell
  // damaged twice is listed twice.
  for (int row = rect.start_row; row < rect.end_row; ++row)
    for (int column = rect.start_col; column < rect.end_col; ++column)
      self->damage_.push_back(VTermPos{row + 1, column + 1});
  return 1;
}

int VtermScreen::OnProperty(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE)
    static_cast<VtermScreen*>(user)->cursor_visible_ = value->boolean;
  return 1;
}

}  // namespace ruk::host::terminal::testing
