/*
 * Deletes files and removes directories in temporary trees and checks both the error numbers
 * raised and what is left on disk. A TempTree plays drive C:, so DOS paths in the calls and host
 * paths in the checks name the same entries. An ErrorRecorder collects the errors and lets the
 * call return, which is why one test can provoke several in a row. The expected numbers are 53
 * when no file matches, 75 when access is refused and 76 when the path is no removable directory.
 */
#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dirsvc/deletion.h"
#include "errors/errors.h"
#include "errors/traps.h"
#include "tests/support/fake_host.h"
#include "tests/support/temp_tree.h"

namespace ruk::dirsvc {
namespace {

using testing::ErrorRecorder;
using testing::TempTree;

// One row of the table. setup gets the tree and uses host names, while act gets nothing and must
// find the tree through DOS paths. gone and kept are host names relative to the tree's root.
struct RemovalCase {
  const char* what;
  std::function<void(const TempTree&)> setup;
  std::function<void()> act;
  std::vector<int> errors;
  std::vector<std::string> gone;
  std::vector<std::string> kept;
};

void Fifo(const TempTree& tree, const std::string& name) {
  ASSERT_EQ(mkfifo(tree.Path(name).c_str(), 0644), 0);
}

TEST(DeleteFilesAndRemoveDirectory, ErrorTable) {
  const RemovalCase cases[] = {
      {"nothing matches",
       [](const TempTree& t) { t.File("a.txt"); },
       [] { DeleteFiles("*.ZIP"); },
       {53},
       {},
       {"a.txt"}},
      {"read-only between two ordinary files",
       [](const TempTree& t) {
         // Deletion goes in name order and stops at the first refusal: A.ZIP is already gone,
         // B.ZIP raises 75, and C.ZIP is not tried. Linux itself would unlink a file without write
         // permission, so the refusal is a DOS rule that the code has to apply.
         t.File("A.ZIP");
         t.File("B.ZIP", "", 0444);
         t.File("C.ZIP");
       },
       [] { DeleteFiles("*.ZIP"); },
       {75},
       {"A.ZIP"},
       {"B.ZIP", "C.ZIP"}},
      {"every ordinary match, links as themselves",
       [](const TempTree& t) {
         // The pattern ignores case and also takes long names. The link points nowhere, so it can
         // only be deleted as an entry of its own, not by following it.
         t.File("a.zip");
         t.File("B.ZIP");
         t.File("My Archive 2024.zip");
         t.File("keep.txt");
         std::filesystem::create_symlink("/nonexistent", t.Path("l.zip"));
       },
       [] { DeleteFiles("C:\\*.ZIP"); },
       {},
       {"a.zip", "B.ZIP", "My Archive 2024.zip", "l.zip"},
       {"keep.txt"}},
      {"only subdirectories",
       [](const TempTree& t) { t.Dir("OLD.ZIP"); },
       [] { DeleteFiles("*.ZIP"); },
       {53},
       {},
       {"OLD.ZIP"}},
      {"only special files",
       [](const TempTree& t) { Fifo(t, "P.ZIP"); },
       [] { DeleteFiles("*.ZIP"); },
       {53},
       {},
       {"P.ZIP"}},
      {"the marker file by its plain name",
       [](const TempTree& t) { t.File("RUK.PRO"); },
       [] { DeleteFiles("RUK.PRO"); },
       {},
       {"RUK.PRO"},
       {}},
      {"the marker file missing",
       [](const TempTree& t) { t.File("RUK.PR"); },
       [] { DeleteFiles("RUK.PRO"); },
       {53},
       {},
       {"RUK.PR"}},
      {"in a missing directory",
       [](const TempTree&) {},
       [] { DeleteFiles("\\NONE\\*.*"); },
       {53},
       {},
       {}},
      {"directory not empty (a dot-file)",
       [](const TempTree& t) {
         // A dot-file is easy to overlook in a listing, yet it makes the directory non-empty and
         // must block the removal.
         t.Dir("D");
         t.File("D/.hidden");
       },
       [] { RemoveDirectory("D"); },
       {75},
       {},
       {"D/.hidden"}},
      {"empty directory",
       [](const TempTree& t) { t.Dir("URK-DIR"); },
       [] { RemoveDirectory("C:\\URK-DIR"); },
       {},
       {"URK-DIR"},
       {}},
      {"missing directory",
       [](const TempTree&) {},
       [] { RemoveDirectory("C:\\URK-DIR"); },
       {76},
       {},
       {}},
      {"a file, not a directory",
       [](const TempTree& t) { t.File("F"); },
       [] { RemoveDirectory("F"); },
       {76},
       {},
       {"F"}},
      {"the current directory",
       [](const TempTree& t) {
         // The directory is empty, so Linux would remove it. Being the current directory is the
         // only reason for the 76.
         t.Dir("HERE");
         t.Cd("HERE");
       },
       [] { RemoveDirectory("C:\\HERE"); },
       {76},
       {},
       {"HERE"}},
      {"the current directory as .",
       [](const TempTree& t) {
         // The same rule by relative name: "." has to be resolved before it is compared with the
         // current directory.
         t.Dir("HERE");
         t.Cd("HERE");
       },
       [] { RemoveDirectory("."); },
       {76},
       {},
       {"HERE"}},
      {"the root", [](const TempTree&) {}, [] { RemoveDirectory("C:\\"); }, {76}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new tree for each row keeps leftovers and changes of directory from reaching the next one.
    TempTree tree;
    c.setup(tree);
    // The recorder starts after setup, so it holds just the errors raised by act.
    ErrorRecorder recorder;
    c.act();
    EXPECT_EQ(recorder.Numbers(), c.errors);
    for (const auto& name : c.gone) EXPECT_FALSE(tree.Exists(name)) << name;
    for (const auto& name : c.kept) EXPECT_TRUE(tree.Exists(name)) << name;
  }
}

// The place text gives the full DOS path even though the calls use bare patterns. A refused file
// is named itself, while a search without a match names the pattern.
TEST(DeleteFiles, PlaceNamesTheRefusedFile) {
  TempTree tree;
  tree.Dir("ZIPS");
  tree.File("ZIPS/B.ZIP", "", 0444);
  tree.Cd("ZIPS");
  ErrorRecorder recorder;
  DeleteFiles("*.ZIP");
  DeleteFiles("*.TXT");
  ASSERT_EQ(recorder.failures.size(), 2u);
  EXPECT_EQ(recorder.failures[0].place, "deleting C:\\ZIPS\\B.ZIP: the file is read-only");
  EXPECT_EQ(recorder.failures[1].place, "deleting C:\\ZIPS\\*.TXT: no such file");
}

TEST(DeleteFiles, RepeatStartsAgain) {
  // Holds the dispatcher set below and drops it at the end of the test, since that dispatcher
  // refers to local variables.
  errors::ErrorState error_state;
  TempTree tree;
  tree.File("A.ZIP", "", 0444);
  tree.File("B.ZIP");
  int raised = 0;
  errors::SetDispatcher([&](const errors::Failure&) {
    ++raised;
    chmod(tree.Path("A.ZIP").c_str(), 0644);  // the user mends it, then tries again
    return errors::Resume::kRepeat;
  });
  // A.ZIP comes first and is refused, the dispatcher makes it writable, and kRepeat runs the
  // deletion again from the start. The second run removes both files, so one error is counted.
  DeleteFiles("*.ZIP");
  EXPECT_EQ(raised, 1);
  EXPECT_FALSE(tree.Exists("A.ZIP"));
  EXPECT_FALSE(tree.Exists("B.ZIP"));
}

TEST(DeleteFiles, SymbolicLinkToADirectoryOutsideTheTree) {
  // The link's target is a separate tree, so anything lost there would prove that a deletion had
  // left drive C:.
  TempTree outside;
  outside.Dir("TARGET");
  outside.File("TARGET/precious.zip");
  outside.Dir("TARGET/SUB");
  TempTree tree;
  tree.File("A.ZIP");
  std::filesystem::create_symlink(outside.Path("TARGET"), tree.Path("LINK"));
  ErrorRecorder recorder;
  // Going through the link gives 75 for files and for a subdirectory, but naming the link itself
  // as a directory gives 76.
  DeleteFiles("LINK\\*.*");  // a path through the link is refused
  RemoveDirectory("LINK");   // the link is no directory
  RemoveDirectory("LINK\\SUB");
  EXPECT_EQ(recorder.Numbers(), (std::vector<int>{75, 76, 75}));
  DeleteFiles("*.*");  // the link itself is an ordinary file
  // Still three errors: the last deletion raised none, although one of its matches was the link.
  EXPECT_EQ(recorder.Numbers().size(), 3u);
  EXPECT_FALSE(tree.Exists("LINK"));
  EXPECT_FALSE(tree.Exists("A.ZIP"));
  EXPECT_TRUE(outside.Exists("TARGET/precious.zip"));
  EXPECT_TRUE(outside.Exists("TARGET/SUB"));
}

TEST(DeleteFiles, CurrentDirectoryDeletedUnderUsIsNeverTheRoot) {
  TempTree tree;
  // The bait: if the lost current directory were taken for the root, this file would match and be
  // deleted.
  tree.File("RUK.PRO");
  tree.Dir("GONE");
  tree.Cd("GONE");
  // Removed behind the program's back, while the process still stands in it. Both the rooted and
  // the relative name must then find nothing.
  std::filesystem::remove(tree.Path("GONE"));
  ErrorRecorder recorder;
  DeleteFiles("\\RUK.PRO");
  DeleteFiles("RUK.PRO");
  EXPECT_EQ(recorder.Numbers(), (std::vector<int>{53, 53}));
  EXPECT_TRUE(tree.Exists("RUK.PRO"));
}

// A read-only bind mount: what root cannot delete anyway.
TEST(DeleteFiles, ReadOnlyFilesystemRefuses) {
  TempTree tree;
  tree.Dir("RO/D");
  tree.File("RO/A.ZIP");
  const std::string ro = tree.Path("RO");
  // Binding the directory onto itself makes it a mount of its own, so it can be made read-only
  // without touching the rest of the file system. This needs privileges, hence the skip.
  if (mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot bind-mount here";
  }
  // A second call is needed because Linux ignores MS_RDONLY on the call that creates a bind mount.
  if (mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    // Undone before the skip too, or the tree's cleanup would meet a mounted directory.
    umount2(ro.c_str(), MNT_DETACH);
    GTEST_SKIP() << "cannot remount read-only here";
  }
  ErrorRecorder recorder;
  DeleteFiles("RO\\*.ZIP");
  RemoveDirectory("RO\\D");
  // Unmounted ahead of the checks so that the tree can be cleaned up whatever they find.
  // MNT_DETACH works even if something still holds the mount.
  umount2(ro.c_str(), MNT_DETACH);
  EXPECT_EQ(recorder.Numbers(), (std::vector<int>{75, 75}));
  EXPECT_TRUE(tree.Exists("RO/A.ZIP"));
  EXPECT_TRUE(tree.Exists("RO/D"));
}

}  // namespace
}  // namespace ruk::dirsvc
