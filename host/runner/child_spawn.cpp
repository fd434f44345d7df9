/*
 * Builds what a program start needs and hands it to posix_spawn: the environment strings, the
 * session and signal attributes, then the call itself. A caller fills its SpawnSetup first, since
 * Spawn only reads it and adds no attributes of its own. Failures come back as returned error
 * numbers.
 */
#include "host/runner/child_spawn.h"

#include <signal.h>

#include <utility>

#include "host/scan_context.h"

extern char** environ;

namespace ruk::host::runner {
namespace {

std::string NameOf(const std::string& assignment) {
  return assignment.substr(0, assignment.find('='));
}

// The array points into the strings of `texts`, which must stay alive and unchanged while it is in
// use; the closing null marks its end for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra,
                                          std::optional<std::string> term) {
  std::vector<std::string> replaced = {kScanServiceVariable};
  if (term) replaced.emplace_back("TERM");
  for (const auto& assignment : extra) replaced.push_back(NameOf(assignment));
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string assignment = *entry;
    bool keep = true;
    // Whole names are compared, so replacing TERM leaves TERMINFO=x in place.
    for (const auto& name : replaced) keep = keep && NameOf(assignment) != name;
    if (keep) environment.push_back(assignment);
  }
  if (term) environment.push_back(std::move(*term));
  for (const auto& assignment : extra) environment.push_back(assignment);
  return environment;
}

int SetOwnSessionAndSignals(SpawnSetup& setup) {
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // The action of these two signals cannot be changed, so they stay out of the set to be reset.
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  int error = posix_spawnattr_setflags(
      &setup.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Without this and the next step, signals blocked or ignored here would stay so in the started
  // program.
  if (error == 0) error = posix_spawnattr_setsigmask(&setup.attributes, &none);
  if (error == 0) error = posix_spawnattr_setsigdefault(&setup.attributes, &all);
  return error;
}

int Spawn(const SpawnRequest& request, const SpawnSetup& setup,
          std::vector<std::string> environment, pid_t& pid) {
  std::vector<std::string> argv = request.argv;
  std::vector<char*> argv_pointers = Pointers(argv);
  std::vector<char*> environment_pointers = Pointers(environment);
  return (request.search_path ? posix_spawnp : posix_spawn)(
      &pid, request.program.c_str(), &setup.actions, &setup.attributes, argv_pointers.data(),
      environment_pointers.data());
}

}  // namespace ruk::host::runner
