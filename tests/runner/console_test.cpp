/*
 * Drives the console's RunCommand with a real runner behind it, so that the cursor handed back and
 * the error raised are checked across both.
 */
#include <gtest/gtest.h>

#include "screen/console.h"
#include "tests/runner/runner_fixture.h"

namespace ruk::testing {
namespace {

// The runner behind the console's RunCommand.
class ConsoleRunCommand : public RunnerTest {
 protected:
  ConsoleRunCommand() { AddTool("EMIT"); }
  screen::Console console_{
      screen::Console::Parts{host_.cells, host_.display, keys_, host_.clock, &runner_}};
};

TEST_F(ConsoleRunCommand, TheConsoleGoesOnFromTheChildsCursorWithALineEndOnRow25) {
  console_.MoveTo(25, 1, 0);
  console_.RunCommand("EMIT Hi");
  EXPECT_EQ(host_.Row(25), "Hi");
  EXPECT_EQ(console_.Row(), 24);
  EXPECT_EQ(console_.Column(), 1);
  EXPECT_FALSE(console_.CursorVisible());
  EXPECT_FALSE(host_.display.last_cursor.visible);
}

TEST_F(ConsoleRunCommand, ALineOver4096CharactersRaisesError5) {
  ErrorRecorder errors;
  // "EMIT " takes 5 characters, so 4092 more make 4097, one over the limit. Row 1 staying empty
  // shows that the tool printed nothing.
  console_.RunCommand("EMIT " + std::string(4092, 'x'));
  EXPECT_EQ(errors.Numbers(), std::vector<int>{5});
  EXPECT_EQ(host_.Row(1), "");
}

}  // namespace
}  // namespace ruk::testing
