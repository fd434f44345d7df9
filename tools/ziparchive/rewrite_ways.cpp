/*
 * Holds the process-wide switches and the step hook in function-local statics made on first use;
 * no lock guards them, so they are to be set while no rewrite runs.
 */
#include "tools/ziparchive/rewrite_ways.h"

#include <utility>

namespace ruk::tools::ziparchive {
namespace {

RewriteWays& Ways() {
  static RewriteWays ways;
  return ways;
}

std::function<void(base::ReplacementStep)>& StepHook() {
  static std::function<void(base::ReplacementStep)> hook;
  return hook;
}

}  // namespace

void SetRewriteWays(const RewriteWays& ways) {
  Ways() = ways;
}

const RewriteWays& CurrentRewriteWays() {
  return Ways();
}

void SetRewriteStepHook(std::function<void(base::ReplacementStep)> hook) {
  StepHook() = std::move(hook);
}

void ReachRewriteStep(base::ReplacementStep step) {
  if (StepHook()) StepHook()(step);
}

}  // namespace ruk::tools::ziparchive
