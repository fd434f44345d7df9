#include "host/runner/key_encoding.h"

#include <vterm.h>

#include <cstdint>

#include "cells/cp437.h"

namespace ruk::host::runner {

namespace {

struct ScanKey {
  std::uint8_t scan;
  VTermKey key;
  VTermModifier modifier;
};

constexpr ScanKey kScanKeys[] = {
    {0x47, VTERM_KEY_HOME, VTERM_MOD_NONE},   {0x48, VTERM_KEY_UP, VTERM_MOD_NONE},
    {0x49, VTERM_KEY_PAGEUP, VTERM_MOD_NONE}, {0x4B, VTERM_KEY_LEFT, VTERM_MOD_NONE},
    {0x4D, VTERM_KEY_RIGHT, VTERM_MOD_NONE},  {0x4F, VTERM_KEY_END, VTERM_MOD_NONE},
    {0x50, VTERM_KEY_DOWN, VTERM_MOD_NONE},   {0x51, VTERM_KEY_PAGEDOWN, VTERM_MOD_NONE},
    {0x52, VTERM_KEY_INS, VTERM_MOD_NONE},    {0x53, VTERM_KEY_DEL, VTERM_MOD_NONE},
    {0x73, VTERM_KEY_LEFT, VTERM_MOD_CTRL},   {0x74, VTERM_KEY_RIGHT, VTERM_MOD_CTRL},
    {0x75, VTERM_KEY_END, VTERM_MOD_CTRL},    {0x77, VTERM_KEY_HOME, VTERM_MOD_CTRL},
};

// Alt with a letter or digit: the scan code rows of the PC keyboard.
struct AltRow {
  std::uint8_t first_scan;
  std::string_view keys;
};
constexpr AltRow kAltRows[] = {
    {0x10, "qwertyuiop"}, {0x1E, "asdfghjkl"}, {0x2C, "zxcvbnm"}, {0x78, "1234567890"}};

void EncodeScan(VTerm* vterm, std::uint8_t scan) {
  if (scan >= 0x3B && scan <= 0x44) {
    vterm_keyboard_key(vterm, static_cast<VTermKey>(VTERM_KEY_FUNCTION(scan - 0x3A)),
                       VTERM_MOD_NONE);
    return;
  }
  if (scan == 0x85 || scan == 0x86) {
    vterm_keyboard_key(vterm, static_cast<VTermKey>(VTERM_KEY_FUNCTION(scan - 0x85 + 11)),
                       VTERM_MOD_NONE);
    return;
  }
  for (const ScanKey& entry : kScanKeys) {
    if (entry.scan == scan) {
      vterm_keyboard_key(vterm, entry.key, entry.modifier);
      return;
    }
  }
  for (const AltRow& row : kAltRows) {
    if (scan >= row.first_scan && scan < row.first_scan + row.keys.size()) {
      vterm_keyboard_unichar(vterm, static_cast<std::uint8_t>(row.keys[scan - row.first_scan]),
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
  if (c <= 0x1A) {
    vterm_keyboard_unichar(vterm, 'a' + c - 1u, VTERM_MOD_CTRL);
  } else if (c < 0x20) {
    vterm_keyboard_unichar(vterm, '@' + static_cast<std::uint32_t>(c), VTERM_MOD_CTRL);
  } else {
    vterm_keyboard_unichar(vterm, cells::GlyphOf(c), VTERM_MOD_NONE);
  }
}

}  // namespace ruk::host::runner
