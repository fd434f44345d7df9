/*
 * Ends the program after one line giving the error's standard description and, if known, what was
 * being done.
 */
#include "control/failure_report.h"

#include <string>

namespace ruk::control {

void FailureReport(screen::Console& console, const errors::Failure& failure) {
  std::string report(errors::StandardDescription(failure.number));
  if (!failure.place.empty()) report += " while " + failure.place;
  console.WriteLine("");
  console.WriteLine(report);
  console.EndAfterKey();
}

}  // namespace ruk::control
