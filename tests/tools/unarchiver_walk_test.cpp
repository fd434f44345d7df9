// The unarchiver's way to its directories: whatever is in the way of one, a file or a
// symbolic link, is named and never followed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "tests/tools/tool_run.h"

namespace ruk::tools_test {
namespace {

namespace fs = std::filesystem;

const std::string kPkunzip = RUK_PKUNZIP;

// `make` puts the obstacle at `path`, whose parent must exist and whose last name must be free;
// `kind` only labels failures.
struct Obstacle {
  const char* kind;
  std::function<void(const std::string& path)> make;
};

// The link to a directory leads to "/", so following it would succeed and write elsewhere; the
// dangling one has a target that does not exist, yet its name is taken.
const Obstacle kObstacles[] = {
    {"file", [](const std::string& path) { WriteFile(path, "x"); }},
    {"link to a directory",
     [](const std::string& path) { fs::create_directory_symlink("/", path); }},
    {"dangling link", [](const std::string& path) { fs::create_symlink("nowhere", path); }},
};

TEST(UnarchiverWalk, AnEntrysDirectoryInTheWayIsNamed) {
  for (const Obstacle& obstacle : kObstacles) {
    TempDir dir;
    fs::create_directories(dir / "src/d/e");
    WriteFile(dir / "src/d/e/f.txt", "f");
    ASSERT_EQ(Shell("cd src && zip -q -r ../A.ZIP d", dir.path()).status, 0);
    // `d` is a real directory, so the entry d/ passes and the walk meets the obstacle at `e`: one
    // line for d/e/, one for d/e/f.txt, then the summary and status 1.
    fs::create_directories(dir / "work/d");
    obstacle.make(dir / "work/d/e");
    const RunResult run = RunTool({kPkunzip, "-dq", "./A.ZIP", "./work"}, dir.path());
    EXPECT_EQ(run.status, 1) << obstacle.kind;
    EXPECT_EQ(run.output,
              "PKUNZIP: ./A.ZIP: d/e/: \"e\" is in the way and not a directory\n"
              "PKUNZIP: ./A.ZIP: d/e/f.txt: \"e\" is in the way and not a directory\n"
              "PKUNZIP: ./A.ZIP: not every entry was extracted\n")
        << obstacle.kind;
  }
}

TEST(UnarchiverWalk, ATargetThroughAnObstacleIsNamedAsFarAsWalked) {
  for (const Obstacle& obstacle : kObstacles) {
    TempDir dir;
    WriteFile(dir / "a.txt", "a");
    ASSERT_EQ(Shell("zip -q A.ZIP a.txt", dir.path()).status, 0);
    fs::create_directories(dir / "out");
    obstacle.make(dir / "out/in");
    for (const std::string& target : {std::string("./out/in/sub"), dir / "out/./in"}) {
      // The walked part ends at the obstacle, before `sub`, and leaves out "." steps:
      // "./out/in/sub" is reported as "out/in", while the absolute target DIR/out/./in keeps its
      // start and becomes DIR/out/in.
      const std::string walked = target.front() == '/' ? dir / "out/in" : "out/in";
      const RunResult run = RunTool({kPkunzip, "-dq", "./A.ZIP", target}, dir.path());
      EXPECT_EQ(run.status, 1) << obstacle.kind << " " << target;
      EXPECT_EQ(run.output, "PKUNZIP: ./A.ZIP: cannot extract into " + walked +
                                ": not a directory (or a symbolic link)\n"
                                "PKUNZIP: ./A.ZIP: not every entry was extracted\n")
          << obstacle.kind << " " << target;
    }
  }
}

}  // namespace
}  // namespace ruk::tools_test
