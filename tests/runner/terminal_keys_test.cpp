// A command line's program and the console's key queue as the terminal feeds it, bytes
// typed on a pseudo-terminal and decoded there: the other runner tests feed the queue
// through a pipe of key texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/key_queue.h"
#include "host/terminal/terminal.h"
#include "tests/runner/runner_fixture.h"
#include "tests/terminal/pty.h"

namespace ruk::testing {
namespace {

constexpr std::chrono::seconds kPatience(20);

class TerminalKeys : public RunnerTest {
 protected:
  TerminalKeys() {
    AddTool("STUCK");
    alarm(60);                // a hung child fails the test instead of stalling the suite
    user_.Type("\x1b[1;1R");  // the answer to the start cursor's query
    auto opened = host::terminal::Terminal::OpenOn(user_.Slave(), user_.Slave());
    if (!opened) throw std::runtime_error(opened.failure().words);
    terminal_ = std::move(opened).value();
    terminal_keys_ = std::make_unique<host::KeyQueue>(*terminal_);
  }
  ~TerminalKeys() override { alarm(0); }

  // Types `bytes` and waits until the queue holds more than `queued` keys.
  void TypeAhead(const std::string& bytes, std::size_t queued) {
    user_.Type(bytes);
    ASSERT_TRUE(terminal_keys_->WaitForKeys(queued, terminal_->Now() + kPatience));
  }
  int RunWithTerminal(std::string_view line) {
    return runner_.Run(line, environment_, host_.surface, *terminal_keys_).error;
  }
  std::vector<std::string> Left() {
    terminal_keys_->ReadAvailable();
    return {terminal_keys_->Keys().begin(), terminal_keys_->Keys().end()};
  }

  host::terminal::testing::Pty user_;  // the user's terminal
  std::unique_ptr<host::terminal::Terminal> terminal_;
  std::unique_ptr<host::KeyQueue> terminal_keys_;
};

const std::string kUp{'\0', '\x48'};

TEST_F(TerminalKeys, CtrlCTypedInterruptsTheProgramAndOtherKeysStayQueued) {
  TypeAhead("z\x03", 1);  // typed before the start, a Ctrl+C too: both stay
  std::thread typist([this] {
    host_.surface.WaitUntilShown(
        [](const std::string& rows) { return rows.find("waiting") != std::string::npos; });
    // A sequence split around the Ctrl+C's neighbours, as a slow link may deliver it.
    user_.Type("a\x1b[");
    user_.Type("A\x03");
    user_.Type("b");
  });
  EXPECT_EQ(RunWithTerminal("STUCK"), 0);
  typist.join();
  EXPECT_EQ(host_.Row(1), "waiting");
  EXPECT_EQ(Left(), (std::vector<std::string>{"z", "\x03", "a", kUp, "b"}));
}

}  // namespace
}  // namespace ruk::testing
