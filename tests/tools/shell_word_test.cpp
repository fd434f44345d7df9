// The tests' one quoting helper: whatever a path holds, the shell reads back the same text.
#include "tests/support/shell_word.h"

#include <gtest/gtest.h>

#include "tests/tools/tool_run.h"

namespace ruk::tools_test {
namespace {

TEST(ShellQuote, EveryTextComesBackFromTheShellAsItWas) {
  const std::string texts[] = {
      "",
      "plain",
      "/tmp/ruk paths/it's/\xc3\xbc$x/ruk",
      "'",
      "''leading and trailing''",
      "$HOME ${x} $(false) `false` $'\\n'",
      "a\\b\\\\c\"d\"",
      "tab\tnewline\nend\n",
      "*?[a] ~ ; & | < > ( ) { } # !",
  };
  for (const std::string& text : texts) {
    const RunResult run = Shell("printf %s " + testing::ShellQuote(text), "/");
    EXPECT_EQ(run.status, 0) << text;
    EXPECT_EQ(run.output, text);
  }
}

}  // namespace
}  // namespace ruk::tools_test
