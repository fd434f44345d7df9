#pragma once

#include <string_view>

namespace ruk::screen {

// The answer to a yes/no question; "Yes" or "No" where it is written or stored.
enum class Answer : bool { kNo, kYes };

constexpr std::string_view AnswerText(Answer answer) {
  return answer == Answer::kYes ? "Yes" : "No";
}

}  // namespace ruk::screen
