#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/command_runner.h"
#include "screen/console.h"
#include "tests/support/fake_host.h"

namespace ruk::testing {
namespace {

// A runner that writes its text at the surface's cursor and leaves the cursor after it, or
// fails with the error it was given.
class WritingRunner : public host::CommandRunner {
 public:
  host::RunResult Run(std::string_view command_line, const host::CommandEnvironment& environment,
                      host::ChildSurface& surface, host::KeyQueue&) override {
    lines.emplace_back(command_line);
    environments.push_back(environment);
    if (error != 0) return host::RunResult{error, 0, std::nullopt};
    if (refused) return host::RunResult{0, 1, std::nullopt, true};
    int column = surface.CursorColumn();
    for (char character : text) {
      surface.Cells().Put(surface.CursorRow(), column++,
                          cells::Cell{static_cast<std::uint8_t>(character), 0x07});
    }
    surface.SetCursor(surface.CursorRow(), column);
    surface.PresentCursorShown();
    return host::RunResult{0, 0, std::nullopt};
  }

  std::string text;
  int error = 0;
  bool refused = false;  // refused by the runner itself, with its status 1
  std::vector<std::string> lines;
  std::vector<host::CommandEnvironment> environments;
};

// The console around the runner of its command lines.
class ConsoleRunCommand : public ::testing::Test {
 protected:
  FakeHost host_;
  WritingRunner runner_;
  screen::Console console_{
      screen::Console::Parts{host_.cells, host_.display, host_.keys, host_.clock, &runner_}};
  screen::CommandLines& commands_ = console_.Commands();
};

TEST_F(ConsoleRunCommand, TheConsoleGoesOnFromTheChildsCursorWithALineEndOnRow25) {
  runner_.text = "Hi";
  console_.MoveTo(25, 1, 0);
  commands_.RunCommand("EMIT Hi");
  EXPECT_EQ(runner_.lines, std::vector<std::string>{"EMIT Hi"});
  EXPECT_EQ(host_.Row(25), "Hi");
  EXPECT_EQ(console_.Row(), 24);
  EXPECT_EQ(console_.Column(), 1);
  EXPECT_FALSE(console_.CursorVisible());
  EXPECT_FALSE(host_.display.last_cursor.visible);
}

TEST_F(ConsoleRunCommand, ALineTheRunnerRefusesRaisesItsError) {
  ErrorRecorder errors;
  runner_.error = errors::kIllegalFunctionCall;
  EXPECT_EQ(commands_.RunCommand("EMIT " + std::string(4092, 'x')), -1);
  EXPECT_EQ(errors.Numbers(), std::vector<int>{errors::kIllegalFunctionCall});
  EXPECT_EQ(host_.Row(1), "");
}

// A refused line ran no program: its status 1 must not pass for a program's answer.
TEST_F(ConsoleRunCommand, ALineTheRunnerRefusedItselfIsNotRunRaisingNothing) {
  ErrorRecorder errors;
  runner_.refused = true;
  EXPECT_EQ(commands_.RunCommand("PKZAP X"), -1);
  EXPECT_TRUE(errors.Numbers().empty());
  runner_.refused = false;
  EXPECT_EQ(commands_.RunCommand("PKZIP X"), 0);
}

TEST_F(ConsoleRunCommand, CommandVariablesReachTheLinesThatFollowButNeverTheShell) {
  commands_.SetCommandVariable("RUK_A", "one");
  commands_.SetCommandVariable("RUK_B", "two");
  commands_.SetCommandVariable("RUK_A", "three");  // replaces, never doubles
  commands_.RunCommand("EMIT");
  commands_.RunShell();
  commands_.SetCommandVariable("RUK_B", "");
  commands_.RunCommand("EMIT");
  using Environment = host::CommandEnvironment;
  EXPECT_EQ(runner_.environments,
            (std::vector<Environment>{{"RUK_B=two", "RUK_A=three"}, {}, {"RUK_A=three"}}));
}

}  // namespace
}  // namespace ruk::testing
