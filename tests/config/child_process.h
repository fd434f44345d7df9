#pragma once

#include <functional>
#include <string>

namespace ruk::testing {

struct ChildResult {
  int wait_status = 0;  // as waitpid gives it
  std::string output;   // what the body returned
};

// Runs `body` in a forked child (for what must not touch the test process: a private
// mount, a change of user, being killed) and gives back what it returned. An exception in
// the body becomes "exception: " and its text.
ChildResult RunInChild(const std::function<std::string()>& body);

}  // namespace ruk::testing
