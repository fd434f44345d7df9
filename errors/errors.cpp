#include "errors/errors.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace ruk::errors {
namespace {

void DefaultReport(const Failure& failure) {
  std::fprintf(stderr, "\r\n%.*s %s\r\n", static_cast<int>(StandardDescription(failure.number).size()),
               StandardDescription(failure.number).data(), failure.place.c_str());
  throw ProgramEnd{0};
}

Reporter& CurrentReporter() {
  static Reporter reporter = DefaultReport;
  return reporter;
}

Dispatcher& CurrentDispatcher() {
  static Dispatcher dispatcher;
  return dispatcher;
}

}  // namespace

void SetDispatcher(Dispatcher dispatcher) { CurrentDispatcher() = std::move(dispatcher); }

void SetReporter(Reporter reporter) {
  CurrentReporter() = reporter ? std::move(reporter) : Reporter(DefaultReport);
}

Resume Raise(int number, std::string place) {
  Failure failure{number, std::move(place)};
  if (!CurrentDispatcher()) ReportFailure(failure);
  return CurrentDispatcher()(failure);
}

void ReportFailure(const Failure& failure) {
  CurrentReporter()(failure);
  // A reporter that returns breaks its contract; end anyway.
  throw ProgramEnd{0};
}

}  // namespace ruk::errors
