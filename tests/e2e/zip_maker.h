#pragma once

#include <map>
#include <string>

#include "tests/e2e/tmux_session.h"

namespace ruk::e2e {

// An archive `name` in the session's work directory holding `files` (a path ending in "/" is
// a directory), made by zip, with `comment` as its comment when not empty. Failures are
// test failures.
void MakeZip(const TmuxSession& session, const std::string& name,
             const std::map<std::string, std::string>& files, const std::string& comment = "");

}  // namespace ruk::e2e
