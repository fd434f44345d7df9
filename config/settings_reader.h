#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "config/settings.h"

// Reading the settings file's fields: pure functions over its bytes, so that every rule
// can be tested and fuzzed without a file.
namespace ruk::config {

// Reads fields one after the other, each from where the previous one ended.
//
// Blanks before a field are skipped. A field starting with a double quote runs to the next
// one (commas, blanks and line ends inside belong to it); then blanks and one comma or line
// end (CR or CR LF) are consumed. Any other field runs to the next comma or CR, which is
// consumed with a following LF; LFs inside it are dropped, and so is a CR right after such
// an LF; its value loses leading blanks, tabs and LFs and trailing blanks, and when it then
// begins with a quote it is what follows that quote up to the next one. The end of the
// bytes or a Ctrl-Z ends the file: inside a field it ends the field.
class FieldReader {
 public:
  explicit FieldReader(std::string_view bytes);
  // The next field; none when the file ends before it starts.
  std::optional<std::string> Next();

 private:
  bool AtEnd() const { return position_ >= bytes_.size(); }
  std::string Quoted();
  std::string Unquoted();

  std::string_view bytes_;
  std::size_t position_ = 0;
};

// Reads the seven fields in file order. Returns 0 and fills `settings`, or error 62 (input
// past end of file) when a field is missing, leaving `settings` as it was.
int ReadSettings(std::string_view bytes, Settings& settings);

// The one-line form of the settings file: seven quoted texts separated by commas, CR LF.
// Texts are written as they are; one holding a double quote does not read back whole.
std::string SettingsLine(const Settings& settings);

}  // namespace ruk::config
