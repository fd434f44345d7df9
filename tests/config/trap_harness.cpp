/*
 * Installs the dispatcher and the reporter through which raised errors pass, and keeps what they
 * saw for the tests. Both hold references to the harness and to the constructor's arguments, so
 * those must outlive the last error raised.
 */
#include "tests/config/trap_harness.h"

#include "config/configuration_menu.h"
#include "errors/traps.h"

namespace ruk::testing {

TrapHarness::TrapHarness(screen::Console& console, config::Settings& settings,
                         config::ConfigDone& config_done) {
  errors::SetDispatcher([this, &console, &settings, &config_done](const errors::Failure& failure) {
    const errors::Trap trap = errors::TrapFor(failure.number);
    // Does not come back: the reporter installed below ends by throwing ProgramEnd, so an error
    // without a trap never reaches the trap code.
    if (trap == errors::Trap::kNone) errors::ReportFailure(failure);
    errors::SetTrapRunning(true);
    if (trap == errors::Trap::kErrorTrap) {
      general_trap.push_back(failure);
      errors::SetTrapRunning(false);
      return errors::Resume::kContinue;
    }
    missing_trap.push_back(failure);
    ++missing_settings_runs;
    config::MissingSettingsTrap(console, settings, config_done);
    errors::SetTrapRunning(false);
    return errors::Resume::kRepeat;
  });
  errors::SetReporter([this, &console](const errors::Failure& failure) {
    reported = failure;
    report_line =
        std::string(errors::StandardDescription(failure.number)) + " while " + failure.place;
    console.WriteLine("");
    console.WriteLine(report_line);
    throw errors::ProgramEnd{0};
  });
}

}  // namespace ruk::testing
