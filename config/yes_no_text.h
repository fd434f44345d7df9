#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "screen/answer.h"

namespace ruk::config {

// A yes/no setting as its text: "Yes" or "No" as the dialog answers, the empty text while it
// does not apply, or whatever a hand-edited settings file holds. The text is kept exactly as
// it came, never validated or converted, so the file and the dialog's summary show it as
// held. Its tests live here, exact and case-sensitive: "Yes" is yes, and anything else ("yes"
// and the empty text included) counts as no.
class YesNoText {
 public:
  YesNoText() = default;
  explicit YesNoText(std::string text) : text_(std::move(text)) {}
  // A dialog's answer as stored.
  static YesNoText Of(screen::Answer answer) { return YesNoText(std::string(AnswerText(answer))); }
  // An answer about a feature, stored in a setting that says whether it is switched off.
  static YesNoText InvertedOf(screen::Answer answer) {
    return Of(answer == screen::Answer::kYes ? screen::Answer::kNo : screen::Answer::kYes);
  }

  bool IsYes() const { return text_ == AnswerText(screen::Answer::kYes); }
  // Exactly "No". Only the scanner's report option asks for this, so a text that is neither
  // "Yes" nor "No" asks for no report while the screens show the report as on.
  bool IsExactlyNo() const { return text_ == AnswerText(screen::Answer::kNo); }
  // The text as held: the settings file's field.
  const std::string& Text() const { return text_; }
  // As the screens show the setting: "Yes" for yes, "No" for anything else.
  std::string_view Shown() const {
    return AnswerText(IsYes() ? screen::Answer::kYes : screen::Answer::kNo);
  }
  // An inverted setting as the state of the feature it switches off: "No" for yes, "Yes" for
  // anything else.
  std::string_view ShownInverted() const {
    return AnswerText(IsYes() ? screen::Answer::kNo : screen::Answer::kYes);
  }

  friend bool operator==(const YesNoText&, const YesNoText&) = default;

 private:
  std::string text_;
};

}  // namespace ruk::config
