/*
 * Turns one DOS key text into calls on libvterm's keyboard functions. EncodeKey looks at the first
 * byte: 00h hands the second byte to EncodeScan, a few controls become named keys, and what
 * remains is typed as a character. EncodeScan tries the function keys, then the table of editing
 * keys, then the Alt rows, and a code found in none of them sends nothing.
 */
#include "host/runner/key_encoding.h"

#include <vterm.h>

#include <cstdint>

#include "cells/cp437.h"
#include "host/scan_codes.h"

namespace ruk::host::runner {

namespace {

struct ScanKey {
  std::uint8_t scan;
  VTermKey key;
  VTermModifier modifier;
};

constexpr ScanKey kScanKeys[] = {
    {scan::kHome, VTERM_KEY_HOME, VTERM_MOD_NONE},
    {scan::kUp, VTERM_KEY_UP, VTERM_MOD_NONE},
    {scan::kPgUp, VTERM_KEY_PAGEUP, VTERM_MOD_NONE},
    {scan::kLeft, VTERM_KEY_LEFT, VTERM_MOD_NONE},
    {scan::kRight, VTERM_KEY_RIGHT, VTERM_MOD_NONE},
    {scan::kEnd, VTERM_KEY_END, VTERM_MOD_NONE},
    {scan::kDown, VTERM_KEY_DOWN, VTERM_MOD_NONE},
    {scan::kPgDn, VTERM_KEY_PAGEDOWN, VTERM_MOD_NONE},
    {scan::kInsert, VTERM_KEY_INS, VTERM_MOD_NONE},
    {scan::kDelete, VTERM_KEY_DEL, VTERM_MOD_NONE},
    {scan::kCtrlLeft, VTERM_KEY_LEFT, VTERM_MOD_CTRL},
    {scan::kCtrlRight, VTERM_KEY_RIGHT, VTERM_MOD_CTRL},
    {scan::kCtrlEnd, VTERM_KEY_END, VTERM_MOD_CTRL},
    {scan::kCtrlHome, VTERM_KEY_HOME, VTERM_MOD_CTRL},
};

void EncodeScan(VTerm* vterm, std::uint8_t code) {
  if (code >= scan::kF1 && code <= scan::kF10) {
    // The F1 to F10 codes are consecutive, so the distance from kF1 plus 1 is the key's number:
    // kF1 + 4 gives function key 5.
    vterm_keyboard_key(vterm, static_cast<VTermKey>(VTERM_KEY_FUNCTION(code - scan::kF1 + 1)),
                       VTERM_MOD_NONE);
    return;
  }
  if (code == scan::kF11 || code == scan::kF12) {
    vterm_keyboard_key(vterm, static_cast<VTermKey>(VTERM_KEY_FUNCTION(code - scan::kF11 + 11)),
                       VTERM_MOD_NONE);
    return;
  }
  for (const ScanKey& entry : kScanKeys) {
    if (entry.scan == code) {
      vterm_keyboard_key(vterm, entry.key, entry.modifier);
      return;
    }
  }
  // A row covers consecutive codes starting at `first`, and the offset picks the character typed
  // with Alt: code first + 2 sends keys[2].
  for (const scan::AltRow& row : scan::kAltRows) {
    if (code >= row.first && code < row.first + row.keys.size()) {
      vterm_keyboard_unichar(vterm, static_cast<std::uint8_t>(row.keys[code - row.first]),
                             VTERM_MOD_ALT);
      return;
    }
  }
}

}  // namespace

void EncodeKey(VTerm* vterm, std::string_view key) {
  if (key.empty()) return;
  const auto c = static_cast<std::uint8_t>(key[0]);
  switch (c) {
    case 0x00:
      // A lone 00h has no scan code to read and sends nothing.
      if (key.size() >= 2) EncodeScan(vterm, static_cast<std::uint8_t>(key[1]));
      return;
    case 0x08:
    case 0x7F:
      vterm_keyboard_key(vterm, VTERM_KEY_BACKSPACE, VTERM_MOD_NONE);
      return;
    case 0x09:
      vterm_keyboard_key(vterm, VTERM_KEY_TAB, VTERM_MOD_NONE);
      return;
    case 0x0D:
      vterm_keyboard_key(vterm, VTERM_KEY_ENTER, VTERM_MOD_NONE);
      return;
    case 0x1B:
      vterm_keyboard_key(vterm, VTERM_KEY_ESCAPE, VTERM_MOD_NONE);
      return;
    default:
      break;
  }
  // Zero has already returned above, so the subtraction cannot wrap: 01h becomes Ctrl+a and 1Ah
  // Ctrl+z.
  if (c <= 0x1A) {
    vterm_keyboard_unichar(vterm, 'a' + c - 1u, VTERM_MOD_CTRL);
  } else if (c < 0x20) {
    // Only 1Ch to 1Fh arrive here; 1Ch + 40h is 5Ch, so it is sent as Ctrl+backslash.
    vterm_keyboard_unichar(vterm, '@' + static_cast<std::uint32_t>(c), VTERM_MOD_CTRL);
  } else {
    vterm_keyboard_unichar(vterm, cells::GlyphOf(c), VTERM_MOD_NONE);
  }
}

}  // namespace ruk::host::runner
