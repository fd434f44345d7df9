// The one keyboard buffer, fed by either source: the terminal (the keys its decoder makes of
// the bytes typed on it) and the scripted keys the screen and pass tests type with. Each
// case runs with both, so that a test over scripted keys stands for the terminal.
#include "host/key_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "host/terminal/terminal.h"
#include "pty.h"
#include "tests/support/host_fakes.h"

namespace ruk::host {
namespace {

using std::chrono::milliseconds;

constexpr std::chrono::seconds kPatience(20);

// A key as it is typed on a terminal, and the key text it is.
struct Typed {
  std::string bytes;
  std::string key;
};

// A source feeding a queue, typed on its own way.
class Feeder {
 public:
  virtual ~Feeder() = default;
  virtual const char* Name() const = 0;
  virtual void Type(const Typed& typed) = 0;
  virtual KeyQueue& Queue() = 0;
  // Waits until more than `count` keys are queued.
  bool Arrived(std::size_t count) {
    return Queue().WaitForKeys(count, std::chrono::steady_clock::now() + kPatience);
  }
};

class TerminalFeeder : public Feeder {
 public:
  TerminalFeeder() {
    pty_.Type("\x1b[1;1R");  // the answer to the start cursor's query
    auto opened = terminal::Terminal::OpenOn(pty_.Slave(), pty_.Slave());
    if (!opened) throw std::runtime_error(opened.failure().words);
    terminal_ = std::move(opened).value();
    queue_ = std::make_unique<KeyQueue>(*terminal_);
  }
  const char* Name() const override { return "terminal"; }
  void Type(const Typed& typed) override { pty_.Type(typed.bytes); }
  KeyQueue& Queue() override { return *queue_; }
  terminal::testing::Pty& Pty() { return pty_; }

 private:
  terminal::testing::Pty pty_;
  std::unique_ptr<terminal::Terminal> terminal_;
  std::unique_ptr<KeyQueue> queue_;
};

class ScriptedFeeder : public Feeder {
 public:
  const char* Name() const override { return "scripted keys"; }
  void Type(const Typed& typed) override { keys_.Type(typed.key); }
  KeyQueue& Queue() override { return queue_; }

 private:
  testing::FakeClock clock_;
  testing::ScriptedKeys keys_{clock_};
  KeyQueue queue_{keys_};
};

std::vector<std::unique_ptr<Feeder>> BothFeeders() {
  std::vector<std::unique_ptr<Feeder>> feeders;
  feeders.push_back(std::make_unique<TerminalFeeder>());
  feeders.push_back(std::make_unique<ScriptedFeeder>());
  return feeders;
}

std::vector<std::string> Drained(KeyQueue& keys) {
  std::vector<std::string> left;
  for (std::string key = keys.TakeKey(); !key.empty(); key = keys.TakeKey()) left.push_back(key);
  return left;
}

const std::string kUp{'\0', '\x48'};
const std::vector<Typed> kTyped = {
    {"a", "a"}, {"\x1b[A", kUp}, {"\x03", "\x03"}, {"c", "c"}, {"\x03", "\x03"}};

struct Take {
  bool first;  // TakeFirst of `key` from `position`, else TakeKeyAt `position`
  std::size_t position;
  std::string key;
  std::string taken;  // TakeKeyAt: the key taken; TakeFirst: "yes" or "no"
  std::vector<std::string> left;
};

const Take kTakes[] = {
    {false, 0, "", "a", {kUp, "\x03", "c", "\x03"}},
    {false, 3, "", "c", {"a", kUp, "\x03", "\x03"}},
    {false, 5, "", "", {"a", kUp, "\x03", "c", "\x03"}},
    {true, 0, "\x03", "yes", {"a", kUp, "c", "\x03"}},
    {true, 3, "\x03", "yes", {"a", kUp, "\x03", "c"}},
    {true, 0, "d", "no", {"a", kUp, "\x03", "c", "\x03"}},
    {true, 5, "\x03", "no", {"a", kUp, "\x03", "c", "\x03"}},
};

// A child that waits for Ctrl+C finds it past the keys typed before it started, and they
// stay queued in their order, whichever source fed them.
TEST(KeyQueue, TakesAtAPositionLeaveTheOthersInOrder) {
  for (const Take& take : kTakes) {
    for (const auto& feeder : BothFeeders()) {
      SCOPED_TRACE(std::string(feeder->Name()) + ", take " + std::to_string(take.first) + " at " +
                   std::to_string(take.position));
      for (const Typed& typed : kTyped) feeder->Type(typed);
      ASSERT_TRUE(feeder->Arrived(kTyped.size() - 1));
      KeyQueue& keys = feeder->Queue();
      const std::string done = take.first ? (keys.TakeFirst(take.key, take.position) ? "yes" : "no")
                                          : keys.TakeKeyAt(take.position);
      EXPECT_EQ(done, take.taken);
      EXPECT_EQ(Drained(keys), take.left);
    }
  }
}

// Keys typed before the queue exists (on the terminal: while it asks where its cursor is,
// before the console is made) come first, in their order.
TEST(KeyQueue, KeysTypedBeforeThereIsAQueueComeFirst) {
  terminal::testing::Pty pty;
  pty.Type("x\x1b[1;1Ry");
  auto opened = terminal::Terminal::OpenOn(pty.Slave(), pty.Slave());
  ASSERT_TRUE(opened.ok()) << opened.failure().words;
  const std::unique_ptr<terminal::Terminal> term = std::move(opened).value();
  KeyQueue from_terminal(*term);
  pty.Type("z");
  ASSERT_TRUE(from_terminal.WaitForKeys(2, term->Now() + kPatience));
  EXPECT_EQ(Drained(from_terminal), (std::vector<std::string>{"x", "y", "z"}));

  testing::FakeClock clock;
  testing::ScriptedKeys scripted(clock);
  scripted.Type("x");
  scripted.Type("y");
  KeyQueue from_script(scripted);
  scripted.Type("z");
  EXPECT_EQ(from_script.Queued(), 3u);
  EXPECT_EQ(Drained(from_script), (std::vector<std::string>{"x", "y", "z"}));
}

// The failure report's discard drops what is queued and what has arrived but is not in
// the queue yet (on the terminal, the held start of a sequence too), and nothing after it.
TEST(KeyQueue, DiscardDropsWhatIsQueuedAndWhatHasArrived) {
  for (const auto& feeder : BothFeeders()) {
    SCOPED_TRACE(feeder->Name());
    KeyQueue& keys = feeder->Queue();
    feeder->Type({"a", "a"});
    feeder->Type({"b", "b"});
    ASSERT_TRUE(feeder->Arrived(1));
    feeder->Type({"\x1b[1", "c"});  // on the terminal: a sequence begun, not yet a key
    if (auto* on_terminal = dynamic_cast<TerminalFeeder*>(feeder.get())) {
      EXPECT_FALSE(keys.WaitForKeys(2, std::chrono::steady_clock::now() + milliseconds(80)));
      keys.DiscardQueued();
      on_terminal->Pty().Type("~");  // would have ended ESC [ 1 as Home
    } else {
      keys.DiscardQueued();
      feeder->Type({"~", "~"});
    }
    ASSERT_TRUE(feeder->Arrived(0));
    EXPECT_EQ(Drained(keys), std::vector<std::string>{"~"});
  }
}

}  // namespace
}  // namespace ruk::host
