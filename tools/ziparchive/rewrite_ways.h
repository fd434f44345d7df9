#pragma once

#include <functional>

// The ways a rewrite of an archive may take, each on where the system offers it. Tests
// switch them off to reach the fallbacks every rewrite must also get right.
namespace ruk::tools::ziparchive {

struct RewriteWays {
  bool unnamed_copy = true;       // the new copy made without a name (O_TMPFILE)
  bool link_through_proc = true;  // an unnamed copy named through /proc
  bool kernel_copy = true;        // the unchanged start cloned or copied by the kernel
  bool whole_early_copy = true;   // the copy begun early covers all that is kept, not less
};

// Set for every rewrite from now on in this process.
void SetRewriteWays(const RewriteWays& ways);
const RewriteWays& CurrentRewriteWays();

// The moments of a rewrite, in the order a rewrite passes them, for tests that stop one at
// each: the copy made, the archive's unchanged start in it, the rest written, the complete
// copy checked, then the replacement's own commit.
enum class RewriteStep { kCopyMade, kStartKept, kWritten, kChecked, kSynced, kClosed, kRenamed };

// Called at every step of every rewrite from now on in this process; an empty hook stops it.
void SetRewriteStepHook(std::function<void(RewriteStep)> hook);
void ReachRewriteStep(RewriteStep step);

}  // namespace ruk::tools::ziparchive
