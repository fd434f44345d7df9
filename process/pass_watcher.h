#pragma once

#include <string_view>

#include "screen/console.h"

namespace ruk::process {

// A step of the authenticity and comment pass.
enum class Step { kStamp, kComment };

// Whoever follows the processing passes. A person at the screen reads the panel and the log
// the passes draw, and is given time to read them and a key to press; an unattended run has
// a log instead, which takes a line for each step and is never waited for. The passes draw
// and run their command lines alike for both.
class PassWatcher {
 public:
  virtual ~PassWatcher() = default;

  // The waits that are there for a person: the pauses and the scan pass's closing prompt.
  virtual void Pause(screen::Console& console, int pause_seconds) = 0;
  virtual void ScanCompletedPrompt(screen::Console& console) = 0;

  // The steps, for a log (a person sees them on the screen). `row` is the archive's table
  // row; `name` the archive's name without its filling blanks.
  virtual void ArchiveBegun(bool /*scan_pass*/, int /*row*/, int /*count*/,
                            std::string_view /*name*/) {}
  // A step's outcome as the panel shows it ("Completed", "None", "Failed"), with the reason
  // the pass knows when it failed without running its command ("" otherwise).
  virtual void StepDone(Step /*step*/, int /*status*/, std::string_view /*shown*/,
                        std::string_view /*cause*/) {}
  // A line of the pass's own in the scan log.
  virtual void Notice(std::string_view /*text*/) {}
};

// The watcher at the screen: the console's pauses and the closing prompt, nothing logged.
PassWatcher& OnScreen();

}  // namespace ruk::process
