#pragma once

#include <functional>

// The moments of a settings-file replacement, for tests that stop a save half-way (a process
// killed at each of them must leave either the old file or the new one).
namespace ruk::host::fileops {

enum class ReplaceStep { kTempCreated, kWritten, kSynced, kClosed, kRenamed };

// Called at each step of every Replace; an empty hook removes it.
void SetReplaceStepHook(std::function<void(ReplaceStep)> hook);

}  // namespace ruk::host::fileops
