/*
 * Runs the directory services inside a chain of directories whose host path is longer than
 * PATH_MAX, where a system call given the whole path would fail. The fixture creates the entries,
 * enters the deepest directory, and the tests then reach them both by bare name and by full DOS
 * path. Results are compared with a DOS path put together from the chain's own names.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "dirsvc/deletion.h"
#include "dirsvc/dos_services.h"
#include "dirsvc/zip_table.h"
#include "errors/traps.h"
#include "host/dos_view.h"
#include "tests/support/deep_chain.h"
#include "tests/support/fake_host.h"
#include "tests/support/temp_tree.h"

namespace ruk::dirsvc {
namespace {

using testing::DeepChain;
using testing::ErrorRecorder;
using testing::FakeHost;
using testing::TempTree;

// Joins the DOS form of each directory name under C:, without asking CurrentDirectory, so that it
// can serve as the expected value for it.
std::string DosPathOf(const DeepChain& chain) {
  std::string path = "C:";
  for (const auto& name : chain.Names()) path += "\\" + host::dosview::DosName(name);
  return path;
}

class DeepDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"DATA.ZIP", "old backup.zip", "RUK.PRO"}) chain.File(name);
    chain.Dir("URK-DIR");
    chain.Dir("SUB");
    chain.Enter();
    // Guards the point of the fixture: with a shorter chain the tests would pass without proving
    // anything. A failure here keeps the test body from running.
    ASSERT_GT(chain.Path().size(), std::size_t{PATH_MAX});
  }

  TempTree tree;
  DeepChain chain{tree.Root()};
};

TEST_F(DeepDirectory, CurrentDirectoryIsTheWholeDosPath) {
  EXPECT_EQ(CurrentDirectory(""), DosPathOf(chain));
}

TEST_F(DeepDirectory, CollectionFindsTheArchives) {
  FakeHost host;
  std::string path = CurrentDirectory("");
  ZipTable table;
  std::int16_t count = 0;
  // The path is changed in place: it goes in as the directory and comes back with "\*.ZIP" added.
  // RUK.PRO and the two directories must not be counted.
  CollectZipFiles(host.console, path, table, count, {});
  EXPECT_EQ(path, DosPathOf(chain) + "\\*.ZIP");
  ASSERT_EQ(count, 2);
  EXPECT_EQ(table.rows,
            (std::vector<std::string>{"DATA.ZIP    ", host::dosview::DosName("old backup.zip")}));
  // The armed trap is shared state, so it is cleared for whatever test runs next.
  errors::Arm(errors::Trap::kNone);
}

TEST_F(DeepDirectory, DeletionAndRemovalWorkThere) {
  ErrorRecorder recorder;
  // Files and directories are each removed once by relative name and once by full path, since both
  // forms must cope with the depth.
  DeleteFiles("RUK.PRO");
  DeleteFiles(DosPathOf(chain) + "\\*.ZIP");
  RemoveDirectory("SUB");
  RemoveDirectory(DosPathOf(chain) + "\\URK-DIR");
  EXPECT_EQ(recorder.Numbers(), std::vector<int>{});
  for (const char* name : {"DATA.ZIP", "old backup.zip", "RUK.PRO", "URK-DIR", "SUB"}) {
    EXPECT_FALSE(chain.Exists(name)) << name;
  }
  // The DOS rules hold there too.
  DeleteFiles("RUK.PRO");
  // The marker is already gone, which gives 53, and the directory to remove is the current one,
  // which gives 76.
  RemoveDirectory(DosPathOf(chain));
  EXPECT_EQ(recorder.Numbers(), (std::vector<int>{53, 76}));
}

}  // namespace
}  // namespace ruk::dirsvc
