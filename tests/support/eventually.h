#pragma once

#include <chrono>
#include <thread>
#include <utility>

namespace ruk::testing {

// Asks `condition` again every `poll` until it holds or `timeout` has passed; whether it
// held. The one way tests wait for something another process or thread does: never a fixed
// sleep, always a deadline.
template <typename Condition>
bool Eventually(Condition&& condition,
                std::chrono::steady_clock::duration timeout = std::chrono::seconds(20),
                std::chrono::steady_clock::duration poll = std::chrono::milliseconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (std::forward<Condition>(condition)()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(poll);
  }
}

}  // namespace ruk::testing
