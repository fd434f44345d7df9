// The keyboard buffer's positional takes, as every key source has them: the terminal's
// (see terminal_test) and the scripted keys the screen and pass tests type with.
#include "host/key_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/host_fakes.h"

namespace ruk::host {
namespace {

struct Take {
  bool first;  // TakeFirst of `key` from `position`, else TakeAt `position`
  std::size_t position;
  std::string key;
  std::string taken;  // TakeAt: the key taken; TakeFirst: "yes" or "no"
  std::vector<std::string> left;
};

const std::vector<std::string> kTyped = {"a", "b", "\x03", "c", "\x03"};

const Take kTakes[] = {
    {false, 0, "", "a", {"b", "\x03", "c", "\x03"}},
    {false, 3, "", "c", {"a", "b", "\x03", "\x03"}},
    {false, 5, "", "", {"a", "b", "\x03", "c", "\x03"}},
    {true, 0, "\x03", "yes", {"a", "b", "c", "\x03"}},
    {true, 3, "\x03", "yes", {"a", "b", "\x03", "c"}},
    {true, 0, "d", "no", {"a", "b", "\x03", "c", "\x03"}},
    {true, 5, "\x03", "no", {"a", "b", "\x03", "c", "\x03"}},
};

std::string Done(const Take& take, std::string taken_or_found) {
  return take.first ? (taken_or_found.empty() ? "no" : "yes") : taken_or_found;
}

TEST(KeyQueue, TakesAtAPositionLeaveTheOthersInOrder) {
  for (const Take& take : kTakes) {
    SCOPED_TRACE(std::to_string(take.first) + " " + std::to_string(take.position));
    key_queue::Queue keys(kTyped.begin(), kTyped.end());
    const std::string done =
        take.first ? (key_queue::TakeFirst(keys, take.key, take.position) ? "yes" : "")
                   : key_queue::TakeAt(keys, take.position);
    EXPECT_EQ(Done(take, done), take.taken);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.end()), take.left);
  }
}

// The fake the screen and pass tests type with takes as the terminal does: a child that
// waits for Ctrl+C finds it, and keys typed before it started stay queued.
TEST(KeyQueue, ScriptedKeysTakeAtAPositionAsTheTerminalDoes) {
  for (const Take& take : kTakes) {
    SCOPED_TRACE(std::to_string(take.first) + " " + std::to_string(take.position));
    testing::FakeClock clock;
    testing::ScriptedKeys keys(clock);
    for (const std::string& key : kTyped) keys.Type(key);
    const std::string done = take.first ? (keys.TakeFirst(take.key, take.position) ? "yes" : "")
                                        : keys.TakeKeyAt(take.position);
    EXPECT_EQ(Done(take, done), take.taken);
    std::vector<std::string> left;
    for (std::string key = keys.TakeKey(); !key.empty(); key = keys.TakeKey()) left.push_back(key);
    EXPECT_EQ(left, take.left);
  }
}

}  // namespace
}  // namespace ruk::host
