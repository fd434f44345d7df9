/*
 * Decodes one UTF-8 sequence by taking its length from the lead byte, gathering six bits from each
 * continuation byte, and then checking the resulting code point.
 */
#include "base/utf8_decode.h"

namespace ruk::base {

std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

Utf8Character DecodeUtf8(std::string_view text) {
  if (text.empty()) return {};
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = Utf8Length(lead);
  if (length == 0 || length > text.size()) return {};
  if (length == 1) return {1, lead, true};
  // The lead byte's bits below its length marker.
  char32_t code = lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80) return {};
    // For E2 82 AC, code goes from 2 to 0x82 to 0x20AC.
    code = (code << 6) | (byte & 0x3Fu);
  }
  // The least code point each length may spell, indexed by length. E0 80 AF spells 0x2F in three
  // bytes, below 0x800, and so is overlong.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool valid =
      code >= kLeast[length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
  return {length, code, valid};
}

}  // namespace ruk::base
