#pragma once

#include <string>
#include <string_view>

namespace ruk::host::terminal {

// The key text of one whole control sequence typed by the terminal: `body` is what stands
// between the introducer and the final byte (parameters and intermediates). A sequence that
// is not a known key is still one key, 00h 00h, so that it ends an any-key wait and is
// otherwise ignored.
std::string KeyOfCsi(std::string_view body, char final_byte);  // ESC [ body final
std::string KeyOfSs3(std::string_view body, char final_byte);  // ESC O body final
std::string KeyOfLinuxFunction(char final_byte);               // ESC [ [ final

// Alt with a printable character (Escape followed at once by it): 00h and the DOS scan code
// of Alt with that letter or digit; 00h 00h for any other character.
std::string AltKey(char character);

// The text of an unknown key.
inline const std::string kUnknownKey{'\0', '\0'};

}  // namespace ruk::host::terminal
