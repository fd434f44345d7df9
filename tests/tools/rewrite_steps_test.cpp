// The archiver killed at each step of a rewrite: the archive is the old one until the new copy
// is renamed over it, the new one from then on, and no copy is left beside it but in the
// moment between the copy's naming and its rename.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"
#include "tools/ziparchive/archive_update.h"
#include "tools/ziparchive/rewrite_ways.h"

namespace ruk::tools_test {
namespace {

using tools::ziparchive::AddWay;
using RewriteStep = base::ReplacementStep;

enum class Work { kStampQuickest, kStampRewrite, kComment };

struct WorkCase {
  const char* label;
  Work work;
};

const WorkCase kWorks[] = {
    {"stamp_appended", Work::kStampQuickest},
    {"stamp_rewritten", Work::kStampRewrite},
    {"comment", Work::kComment},
};

const RewriteStep kSteps[] = {RewriteStep::kCreated, RewriteStep::kWritten, RewriteStep::kSynced,
                              RewriteStep::kClosed, RewriteStep::kRenamed};

// The work done in this process: empty, or why it failed.
std::string Do(Work work, const std::string& archive, const std::string& marker) {
  const auto words = [](const base::Result<void>& done) {
    return done ? std::string() : done.failure().words;
  };
  switch (work) {
    case Work::kStampQuickest:
      return words(tools::ziparchive::AddFiles(archive, {marker}, AddWay::kQuickest));
    case Work::kStampRewrite:
      return words(tools::ziparchive::AddFiles(archive, {marker}, AddWay::kRewrite));
    case Work::kComment:
      break;
  }
  return words(tools::ziparchive::SetComment(archive, "a new comment"));
}

class RewriteKilled : public ::testing::TestWithParam<WorkCase> {
 protected:
  void SetUp() override {
    // Over a megabyte, so that the copy of the unchanged start begins early, on its own.
    std::string random(3 << 20, '\0');
    std::mt19937 engine(17);
    for (char& c : random) c = static_cast<char>(engine());
    WriteFile(dir_ / "big.bin", random);
    WriteFile(dir_ / "RUK.PRO", "");
    ASSERT_EQ(Shell("zip -q -0 K.ZIP big.bin && rm big.bin", dir_.path()).status, 0);
    old_ = ReadFile(dir_ / "K.ZIP");
    ASSERT_EQ(Do(GetParam().work, dir_ / "K.ZIP", dir_ / "RUK.PRO"), "");
    done_ = ReadFile(dir_ / "K.ZIP");
    ASSERT_NE(done_, old_);
    WriteFile(dir_ / "K.ZIP", old_);
  }

  // Runs the work in a child killed when it reaches `step`; whether it was killed there.
  bool KilledAt(RewriteStep step) {
    const pid_t pid = fork();
    if (pid == 0) {
      tools::ziparchive::SetRewriteStepHook([step](RewriteStep reached) {
        if (reached == step) raise(SIGKILL);
      });
      const std::string failure = Do(GetParam().work, dir_ / "K.ZIP", dir_ / "RUK.PRO");
      _exit(failure.empty() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  TempDir dir_;
  std::string old_;
  std::string done_;
};

TEST_P(RewriteKilled, LeavesTheOldArchiveUntilTheRenameAndNoCopyBeside) {
  for (const RewriteStep step : kSteps) {
    const int at = static_cast<int>(step);
    ASSERT_TRUE(KilledAt(step)) << "step " << at << " never reached";
    const std::string now = ReadFile(dir_ / "K.ZIP");
    if (step == RewriteStep::kRenamed) {
      EXPECT_EQ(now, done_) << "step " << at;
    } else {
      EXPECT_EQ(now, old_) << "step " << at;
    }
    std::vector<std::string> tree = TreeOf(dir_.path());
    if (step == RewriteStep::kClosed) {
      // Named and closed but not yet renamed: the one moment a hidden, complete copy is left.
      ASSERT_EQ(tree.size(), 3U) << "step " << at;
      const std::string copy = tree[0];
      EXPECT_TRUE(copy.starts_with(".K.ZIP.") && copy.ends_with(".tmp")) << copy;
      EXPECT_EQ(ReadFile(dir_ / copy), done_);
      std::filesystem::remove(dir_ / copy);
      tree.erase(tree.begin());
    }
    EXPECT_EQ(tree, (std::vector<std::string>{"K.ZIP", "RUK.PRO"})) << "step " << at;
    WriteFile(dir_ / "K.ZIP", old_);
  }
}

INSTANTIATE_TEST_SUITE_P(Works, RewriteKilled, ::testing::ValuesIn(kWorks),
                         [](const auto& test_info) { return std::string(test_info.param.label); });

}  // namespace
}  // namespace ruk::tools_test
