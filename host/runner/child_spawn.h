#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// What every way the runner starts a program shares: posix_spawn's file actions and
// attributes, the child's environment, its signals, and the spawn itself.
namespace ruk::host::runner {

struct SpawnRequest {
  std::string program;  // a path; with search_path a name may be found on PATH
  bool search_path = false;
  std::vector<std::string> argv;               // argv[0] included
  std::vector<std::string> extra_environment;  // NAME=value, replacing inherited ones
  int standard_input = -1;                     // -1: the terminal (or the pipe's default)
  int standard_output = -1;                    // -1: the terminal (or the pipe)
};

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

// The inherited environment with the request's settings in place of those of their names,
// and `term` (a whole TERM=... setting) in place of TERM when given. An inherited
// scanning-service address never passes: RUK's own word to SCAN is only ever RUK's.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra,
                                          std::optional<std::string> term);

// The child leads a session of its own, with every signal at its default and none blocked.
// 0, or the error number.
int SetOwnSessionAndSignals(SpawnSetup& setup);

// Starts the request's program with `setup` and `environment`; 0 with `pid` set, or the
// error number.
int Spawn(const SpawnRequest& request, const SpawnSetup& setup,
          std::vector<std::string> environment, pid_t& pid);

}  // namespace ruk::host::runner
