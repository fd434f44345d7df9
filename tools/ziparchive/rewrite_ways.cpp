/*
 * Holds the process's one set of switches; the reference handed out shows later changes too.
 */
#include "tools/ziparchive/rewrite_ways.h"

namespace ruk::tools::ziparchive {
namespace {

RewriteWays& Ways() {
  static RewriteWays ways;
  return ways;
}

}  // namespace

void SetRewriteWays(const RewriteWays& ways) {
  Ways() = ways;
}

const RewriteWays& CurrentRewriteWays() {
  return Ways();
}

}  // namespace ruk::tools::ziparchive
