#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/configuration_menu.h"
#include "config/settings.h"
#include "errors/errors.h"
#include "errors/traps.h"
#include "screen/console.h"

namespace ruk::testing {

// Takes raised errors as program control does, so that settings flows run in-process:
// with a trap armed, none running and the number at most 255, the missing-settings trap
// runs (TrapRunning set meanwhile) and the failed step is repeated, or the general trap
// records the error and lets the caller go on. Otherwise the failure report is written at
// the cursor (a line end, the description, " while ", the place) and ProgramEnd thrown.
class TrapHarness {
 public:
  TrapHarness(screen::Console& console, config::Settings& settings,
              config::ConfigDone& config_done);
  TrapHarness(const TrapHarness&) = delete;
  TrapHarness& operator=(const TrapHarness&) = delete;

  errors::ErrorState state;  // the harness's own, dropped with it
  int missing_settings_runs = 0;
  std::vector<errors::Failure> general_trap;  // errors the general trap took
  std::vector<errors::Failure> missing_trap;  // errors the missing-settings trap took
  std::optional<errors::Failure> reported;    // the failure report's error
  std::string report_line;                    // its text
};

}  // namespace ruk::testing
