#pragma once

#include <functional>
#include <string>

// The state raising an error consults: what a raised error is, who decides what happens to
// it (the dispatcher program control installs), the failure report, and which trap is armed
// and whether one is running.
namespace ruk::errors {

enum class Resume { kContinue, kRepeat };

struct Failure {
  int number = 0;
  std::string place;
};

using Dispatcher = std::function<Resume(const Failure&)>;
// Ends the program; must not return.
using Reporter = std::function<void(const Failure&)>;

enum class Trap { kNone, kErrorTrap, kMissingSettingsTrap };

// The error state of a run: the armed trap, whether one is running, the dispatcher and the
// failure report. The newest living one is in force (the process keeps one beneath them
// all), so a test fixture makes its own and drops it, and nothing a test armed or
// installed reaches the next, however the test ended.
class ErrorState {
 public:
  ErrorState();
  ~ErrorState();
  ErrorState(const ErrorState&) = delete;
  ErrorState& operator=(const ErrorState&) = delete;

  struct Fields {
    Trap armed = Trap::kNone;
    bool running = false;
    Dispatcher dispatcher;  // empty: every error is reported
    Reporter reporter;      // empty: the default report
  };

 private:
  Fields fields_;
  Fields* previous_;
};

// The fields of the error state in force.
ErrorState::Fields& CurrentErrorState();

}  // namespace ruk::errors
