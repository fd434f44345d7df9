#pragma once

#include <functional>

#include "base/replacement_file.h"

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

// Called at every step of every rewrite's new copy (base::ReplacementStep) from now on in this
// process, for tests that stop a rewrite half-way; an empty hook stops it.
void SetRewriteStepHook(std::function<void(base::ReplacementStep)> hook);
void ReachRewriteStep(base::ReplacementStep step);

}  // namespace ruk::tools::ziparchive
