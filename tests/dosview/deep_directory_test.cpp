/*
 * Checks that path translation and searching work in a directory so deep that its host path is
 * longer than PATH_MAX. DeepChain builds the nested levels under a TempTree, the needed entries
 * are made at the bottom, and Enter makes that bottom the current directory for the relative
 * forms. Places are then asked for both by a full DOS path from DosPathOf and by a relative one.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "host/dos_view.h"
#include "host/dosview/paths.h"
#include "host/dosview/search.h"
#include "tests/support/deep_chain.h"
#include "tests/support/temp_tree.h"

namespace ruk::host::dosview {
namespace {

using testing::DeepChain;
using testing::TempTree;

// The DOS path of the chain's bottom, each level by its DOS name.
std::string DosPathOf(const DeepChain& chain) {
  std::string path = "C:";
  for (const auto& name : chain.Names()) path += "\\" + DosName(name);
  return path;
}

TEST(DeepDirectory, PathsResolveThroughEveryLevel) {
  TempTree tree;
  const DeepChain chain(tree.Root());
  chain.Dir("URK-DIR");
  chain.File("My Archive.zip");
  chain.Enter();
  // Without this the run would prove nothing, because a path within PATH_MAX can be handed to the
  // system whole.
  ASSERT_GT(chain.Path().size(), std::size_t{PATH_MAX});
  const std::string dos = DosPathOf(chain);
  EXPECT_EQ(CurrentHostDirectory(), chain.Path());
  EXPECT_EQ(ToDosPath(chain.Path()), dos);
  const std::string archive = DosName("My Archive.zip");
  const std::string up = "..\\" + DosName(chain.Names().back());
  // NEW does not exist, yet the ".." after it cancels it and the archive is still found.
  const std::pair<std::string, std::string> cases[] = {
      {dos + "\\URK-DIR", chain.Path() + "/URK-DIR"},
      {dos + "\\" + archive, chain.Path() + "/My Archive.zip"},
      {archive, chain.Path() + "/My Archive.zip"},
      {up + "\\URK-DIR\\..\\" + archive, chain.Path() + "/My Archive.zip"},
      {dos + "\\NEW\\..\\" + archive, chain.Path() + "/My Archive.zip"},
  };
  for (const auto& [dos_path, host_path] : cases) {
    EXPECT_EQ(ToHostPath(dos_path), host_path) << dos_path.substr(dos_path.size() - 40);
    const auto resolved = Resolve(dos_path);
    ASSERT_TRUE(resolved);
    EXPECT_TRUE(resolved->complete);
  }
}

TEST(DeepDirectory, SearchFindsTheEntriesOfTheBottom) {
  TempTree tree;
  const DeepChain chain(tree.Root());
  for (const char* name : {"b.zip", "My Archive.zip", "notes.txt"}) chain.File(name);
  chain.Enter();
  // The second pattern is relative and depends on Enter.
  for (const std::string& pattern : {DosPathOf(chain) + "\\*.ZIP", std::string("*.ZIP")}) {
    std::vector<std::string> names;
    SearchCursor cursor;
    Found found;
    for (bool more = StartSearch(pattern, 0, cursor, found); more;
         more = ContinueSearch(cursor, found)) {
      names.push_back(found.dos_name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"b.zip", DosName("My Archive.zip")}))
        << pattern.substr(pattern.size() - 12);
  }
}

}  // namespace
}  // namespace ruk::host::dosview
