#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/dos_view.h"
#include "process/passes.h"
#include "tests/dosview/colliding_names.h"
#include "tests/process/pass_fixture.h"

namespace ruk::testing {
namespace {

using Lines = std::vector<std::string>;

// Directories of an extracted tree whose own aliases are one: each is scanned with its own
// files and removed, and the work directory goes last.
TEST_F(PassTest, ScanTreeWalksDirectoriesThatShareAnAlias) {
  struct Case {
    std::vector<std::string> sharing;  // smallest host name first
  };
  const Case cases[] = {
      {{"d 128300", "d 174"}},
      {NamesSharingAnAlias("dd ", "", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sharing.front());
    log.clear();
    tree.Dir("ZIPS/URK-DIR");
    for (const auto& name : c.sharing) {
      ASSERT_EQ(host::dosview::DosName(name), host::dosview::DosName(c.sharing.front()));
      tree.Dir("ZIPS/URK-DIR/" + name);
      tree.File("ZIPS/URK-DIR/" + name + "/EICAR.COM", "virus");
    }
    process::TreeOutcome outcome;
    process::ScanTree(console, commands, settings, "C:\\ZIPS\\URK-DIR", "A.ZIP", outcome);
    Lines scanned;
    std::set<std::string> lines;
    for (const auto& line : log) {
      if (line.starts_with("  sees")) scanned.push_back(line);
      if (line.starts_with("SCAN ")) lines.insert(line);
    }
    // Every directory with its own file, then the work directory, empty by then.
    Lines expected(c.sharing.size(), "  sees EICAR.COM");
    expected.push_back("  sees");
    EXPECT_EQ(scanned, expected);
    EXPECT_EQ(lines.size(), expected.size());
    EXPECT_FALSE(tree.Exists("ZIPS/URK-DIR"));
  }
}

}  // namespace
}  // namespace ruk::testing
