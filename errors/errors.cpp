/*
 * Hands a raised error to the installed dispatcher or, without one, to the failure report, which
 * ends the program by throwing ProgramEnd.
 */
#include "errors/errors.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace ruk::errors {
namespace {

void DefaultReport(const Failure& failure) {
  // The length is passed along because a string_view need not end in a zero byte.
  std::fprintf(stderr, "\r\n%.*s %s\r\n",
               static_cast<int>(StandardDescription(failure.number).size()),
               StandardDescription(failure.number).data(), failure.place.c_str());
  throw ProgramEnd{0};
}

}  // namespace

void SetDispatcher(Dispatcher dispatcher) {
  CurrentErrorState().dispatcher = std::move(dispatcher);
}

void SetReporter(Reporter reporter) {
  CurrentErrorState().reporter = std::move(reporter);
}

Resume Raise(int number, std::string place) {
  Failure failure{number, std::move(place)};
  const Dispatcher& dispatcher = CurrentErrorState().dispatcher;
  // ReportFailure throws, so an empty dispatcher is never called below.
  if (!dispatcher) ReportFailure(failure);
  return dispatcher(failure);
}

void ReportFailure(const Failure& failure) {
  const Reporter& reporter = CurrentErrorState().reporter;
  if (reporter) {
    reporter(failure);
  } else {
    DefaultReport(failure);
  }
  // A reporter that returns breaks its contract; end anyway.
  throw ProgramEnd{0};
}

}  // namespace ruk::errors
