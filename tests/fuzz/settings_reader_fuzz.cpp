// Fuzz target for the settings reader: any bytes are read without fault, and settings that
// hold no double quote read back from their saved line unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/settings_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ruk::config::Settings settings;
  if (ruk::config::ReadSettings(bytes, settings) != 0) return 0;
  for (const std::string_view field : ruk::config::SettingsTexts(settings)) {
    if (field.find('"') != std::string_view::npos) return 0;
  }
  ruk::config::Settings again;
  if (ruk::config::ReadSettings(ruk::config::SettingsLine(settings), again) != 0 ||
      !(again == settings)) {
    std::abort();
  }
  return 0;
}
