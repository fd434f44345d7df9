#pragma once

#include <functional>

#include "base/replacement_file.h"

// The moments of a settings-file replacement (base::ReplacementStep), for tests that stop a
// save half-way: a process killed at each of them must leave either the old file or the new.
namespace ruk::host::fileops {

// Called at each step of every Replace; an empty hook removes it.
void SetReplaceStepHook(std::function<void(base::ReplacementStep)> hook);

}  // namespace ruk::host::fileops
