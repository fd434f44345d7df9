#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/dos_view.h"
#include "host/dosview/directory.h"
#include "tests/dosview/colliding_names.h"
#include "tests/support/temp_tree.h"

extern char** environ;

namespace ruk::host::dosview {
namespace {

using testing::TempTree;

// Lists a directory's DOS names in the order ListDirectory gives them. The descriptor stays the
// caller's to close, and a failed listing comes back as an empty vector.
std::vector<std::string> DosNamesOf(const std::string& directory, bool with_dots) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  const auto entries = ListDirectory(fd, with_dots);
  close(fd);
  std::vector<std::string> names;
  if (entries) {
    for (const auto& entry : *entries) names.push_back(entry.dos_name);
  }
  return names;
}

TEST(ListDirectory, DirectoryOrderByUpperCasedDosNameThenHostBytes) {
  TempTree tree;
  for (const char* name :
       {"b.zip", "My Archive 2024.zip", "DATA.ZIP", "data.zip", "a", "_X", "Zz"}) {
    tree.File(name);
  }
  tree.Dir("sub");
  // Sorting uses upper-cased names: "sub" falls between MY~JIV9U.ZIP and "Zz", and "_X" comes last
  // because '_' follows 'Z' in ASCII. For data.zip and DATA.ZIP the host bytes break the tie.
  EXPECT_EQ(DosNamesOf(tree.Root(), false),
            (std::vector<std::string>{"a", "b.zip", "DATA.ZIP", "data.zip", "MY~JIV9U.ZIP", "sub",
                                      "Zz", "_X"}));
  EXPECT_EQ(DosNamesOf(tree.Path("sub"), true), (std::vector<std::string>{".", ".."}));
}

TEST(LookupName, DeviceExactOtherCaseAlias) {
  TempTree tree;
  for (const char* name : {"DATA.ZIP", "data.zip", "Data.Zip", "My Archive 2024.zip", "nul.txt",
                           "MY~ABCDE.ZIP", "ABCDE.ZIP"}) {
    tree.File(name);
  }
  const std::string dir = tree.Root();
  // An exact match wins over one in another case. Among DATA.ZIP, Data.Zip and data.zip the first
  // is smallest, since capitals have lower byte values.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"data.zip", "data.zip"},
      {"Data.Zip", "Data.Zip"},
      {"DATA.zip", "DATA.ZIP"},  // no exact match: the smallest host name
      {"MY~JIV9U.ZIP", "My Archive 2024.zip"},
      {"my~jiv9u.zip", "My Archive 2024.zip"},
      {"NU~U2UBA.TXT", "nul.txt"},
      {"nul.txt", std::nullopt},       // the device, never the file
      {"MY~ABCDE.ZIP", std::nullopt},  // a host name that is not plain only by its alias
      {"MY~FBBJR.ZIP", "MY~ABCDE.ZIP"},
      {"abcde.zip", "ABCDE.ZIP"},
      {"missing", std::nullopt},
      {"..", std::nullopt},
  };
  for (const auto& [dos_name, host_name] : cases) {
    EXPECT_EQ(LookupName(dir, dos_name), host_name) << dos_name;
  }
}

// Within one directory every entry has one DOS name and every DOS name one entry, also where
// names share their own alias, and a file named like such an alias is not found by it.
TEST(LookupName, SharedAliasesNameOneEntryEach) {
  TempTree tree;
  std::vector<std::string> hosts = testing::NamesSharingAnAlias("co ", ".zip");
  for (const char* name : {"d 149199.zip", "d 175202.zip", "D1~L9OXL.ZIP", "d 174", "d 128300"}) {
    hosts.push_back(name);
  }
  for (const auto& name : hosts) {
    if (name.starts_with("d 1") && !name.ends_with(".zip")) {
      tree.Dir(name);
    } else {
      tree.File(name);
    }
  }
  const auto names = DosNamesOf(tree.Root(), false);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), hosts.size());
  const int fd = open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const auto entries = ListDirectory(fd, false);
  close(fd);
  ASSERT_TRUE(entries);
  for (const auto& entry : *entries) {
    EXPECT_EQ(LookupName(tree.Root(), entry.dos_name), entry.host_name) << entry.dos_name;
    std::string lower = entry.dos_name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(LookupName(tree.Root(), lower), entry.host_name) << lower;
  }
  // The smaller host name keeps the shared alias: "d 149199.zip" sorts before "d 175202.zip",
  // which moves from L to K in the last digit. Likewise "d 128300" sorts before "d 174".
  EXPECT_EQ(LookupName(tree.Root(), "D1~L9OXL.ZIP"), "d 149199.zip");
  EXPECT_EQ(LookupName(tree.Root(), "D1~L9OXK.ZIP"), "d 175202.zip");
  EXPECT_EQ(LookupName(tree.Root(), "D1~Q5S4B"), "d 128300");
  EXPECT_EQ(LookupName(tree.Root(), "D1~Q5S4A"), "d 174");
}

// A walk in directory order that removes each entry after visiting it (as the scan of an
// extracted tree does) finds every later entry still under the name it listed.
TEST(ListDirectory, RemovingTheFirstEntryRenamesNoOther) {
  TempTree tree;
  std::vector<std::string> hosts = testing::NamesSharingAnAlias("dd ", "", 3);
  for (const auto& name : testing::NamesSharingAnAlias("co ", ".zip")) hosts.push_back(name);
  for (const char* name : {"d 174", "d 128300", "plain", "My Zips"}) hosts.push_back(name);
  for (const auto& name : hosts) tree.Dir(name);
  auto before = DosNamesOf(tree.Root(), false);
  ASSERT_EQ(before.size(), hosts.size());
  // Names moved off a shared alias have smaller digits and are listed before the one that kept it,
  // so they are removed first. D1~Q5S4A ("d 174") goes while "d 128300" still has D1~Q5S4B; in the
  // opposite order "d 174" would fall back to D1~Q5S4B and break the list.
  while (!before.empty()) {
    const auto host_name = LookupName(tree.Root(), before.front());
    ASSERT_TRUE(host_name) << before.front();
    ASSERT_EQ(rmdir((tree.Root() + "/" + *host_name).c_str()), 0);
    before.erase(before.begin());
    EXPECT_EQ(DosNamesOf(tree.Root(), false), before);
  }
}

TEST(ToHostPath, ResolvesThroughDosNames) {
  TempTree tree;
  tree.Dir("ZIPS/URK-DIR");
  tree.Dir("My Zips/in");
  tree.File("ZIPS/data.zip");
  tree.File("ZIPS/D1~L9OXL.ZIP");  // its own alias is D1~KS1ED.ZIP
  tree.Cd("ZIPS");
  const std::string r = tree.Root();
  // Relative cases start in ZIPS. There D1~L9OXL.ZIP is a host name but no entry's DOS name, so
  // using it as given would hit a file that answers to another name, and it gives nothing. A ".."
  // after it makes it irrelevant again.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"C:\\ZIPS\\URK-DIR", r + "/ZIPS/URK-DIR"},
      {"c:/zips/urk-dir", r + "/ZIPS/URK-DIR"},
      {"C:\\\\ZIPS\\\\URK-DIR\\", r + "/ZIPS/URK-DIR"},
      {"C:\\ZIPS\\ URK - DIR", r + "/ZIPS/URK-DIR"},
      {"\\URK-DIR", r + "/URK-DIR"},  // absent: used as given
      {"URK-DIR", r + "/ZIPS/URK-DIR"},
      {"C:URK-DIR", r + "/ZIPS/URK-DIR"},
      {"DATA.ZIP", r + "/ZIPS/data.zip"},
      {".\\URK-DIR\\..\\DATA.ZIP", r + "/ZIPS/data.zip"},
      {"..\\..\\..", r},  // ".." stops at the root
      {"C:\\", r},
      {"C:\\MY~TCINT\\IN", r + "/My Zips/in"},
      {"C:\\My Zips", r + "/MyZips"},  // blanks removed: a name that is not there
      {"C:\\NEW\\..\\zips\\MISSING\\X", r + "/ZIPS/MISSING/X"},
      {"C:\\NEW\\..\\..\\..\\etc", r + "/etc"},  // never above the drive
      {"D:\\ZIPS", std::nullopt},
      {"NUL", "/dev/null"},
      {"C:\\ZIPS\\con.txt", "/dev/tty"},
      {"PRN", std::nullopt},
      {"C:\\NUL\\X", std::nullopt},
      {"C:\\ZIPS\\D1~KS1ED.ZIP", r + "/ZIPS/D1~L9OXL.ZIP"},
      {"C:\\ZIPS\\D1~L9OXL.ZIP", std::nullopt},    // names nothing, yet is a host name there
      {"d1~l9oxl.zip", r + "/ZIPS/d1~l9oxl.zip"},  // no host name either: a new file
      {"C:\\ZIPS\\D1~L9OXL.ZIP\\..\\DATA.ZIP", r + "/ZIPS/data.zip"},
      {"C:\\ZIPS\\D1~L9OXL.ZIP\\X", std::nullopt},
  };
  for (const auto& [dos_path, host_path] : cases) {
    EXPECT_EQ(ToHostPath(dos_path), host_path) << dos_path;
  }
}

TEST(ToDosPath, EveryComponentByItsDosName) {
  TempTree tree;
  const std::string r = tree.Root();
  EXPECT_EQ(ToDosPath(r), "C:\\");
  EXPECT_EQ(ToDosPath(r + "/home/ann/zips"), "C:\\home\\ann\\zips");
  EXPECT_EQ(ToDosPath(r + "/home/ann/My Zips"), "C:\\home\\ann\\MY~TCINT");
  // Each by its name among its directory's names, also where its own alias is shared.
  tree.Dir("d 174/in");
  tree.Dir("d 128300");
  EXPECT_EQ(ToDosPath(r + "/d 174/in"), "C:\\D1~Q5S4A\\in");
  EXPECT_EQ(ToDosPath(r + "/d 128300"), "C:\\D1~Q5S4B");
  EXPECT_EQ(ToDosPath("/elsewhere"), std::nullopt);
}

TEST(CurrentHostDirectory, DeletedDirectoryResolvesNothing) {
  TempTree tree;
  tree.Dir("ZIPS");
  tree.Cd("ZIPS");
  EXPECT_EQ(CurrentHostDirectory(), tree.Path("ZIPS"));
  std::filesystem::remove(tree.Path("ZIPS"));
  EXPECT_EQ(CurrentHostDirectory(), std::nullopt);
  // Never the root in its place.
  for (const char* path : {"\\URK-DIR", "\\*.ZIP", "\\VIRUS.RPT", "URK-DIR", "C:URK-DIR", ""}) {
    EXPECT_EQ(ToHostPath(path), std::nullopt) << path;
  }
  // A path that gives both the drive letter and the root needs no current directory.
  EXPECT_EQ(ToHostPath("C:\\URK-DIR"), tree.Path("URK-DIR"));
}

TEST(DriveRoot, DefaultsToHostRoot) {
  EXPECT_EQ(DriveRoot(), "/");
  EXPECT_EQ(ToDosPath("/"), "C:\\");
  EXPECT_EQ(ToHostPath("C:\\"), "/");
}

// Runs the name printer in its own process and returns its output lines.
std::vector<std::string> RunPrinter(const std::vector<std::string>& args,
                                    const std::string& directory) {
  // The printer must sit in the same directory as the running test program, which Linux gives
  // through /proc/self/exe.
  const std::string exe =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "print_dos_names";
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::string env_entry = "RUK_LIST_DIRECTORY=" + directory;
  // The child gets just this one variable, so nothing inherited from the environment can influence
  // the names.
  char* envp[] = {env_entry.data(), nullptr};
  int fds[2];
  // With O_CLOEXEC both pipe ends vanish from the child at exec, and only the copy made on
  // descriptor 1 stays open.
  EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its write end, or read would never report the end of the output.
  close(fds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
    out.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  // Waiting comes after the output is drained, because a child blocked on a full pipe would never
  // exit.
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    lines.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST(DosName, SameInASecondProcess) {
  TempTree tree;
  std::vector<std::string> names{"My Archive 2024.zip", ".bashrc", "co 9344.zip", "data.zip",
                                 "a;b$c`|&<>.zip"};
  for (const auto& name : testing::NamesSharingAnAlias("dd ", "", 3)) names.push_back(name);
  for (const auto& name : names) tree.File(name);
  // Each argument is expected under its own alias, so the three "dd" names give the same text. The
  // directory listing that follows has them apart.
  std::vector<std::string> expected;
  for (const auto& name : names) expected.push_back(DosName(name));
  for (const auto& name : DosNamesOf(tree.Root(), false)) expected.push_back(name);
  EXPECT_EQ(RunPrinter(names, tree.Root()), expected);
}

}  // namespace
}  // namespace ruk::host::dosview

namespace ruk::host::dosview {
namespace {

// Whatever a DOS path holds, it resolves to a place on the drive or to nothing.
TEST(ToHostPath, RandomPathsStayOnTheDrive) {
  TempTree tree;
  tree.Dir("ZIPS/SUB");
  tree.Cd("ZIPS/SUB");
  const char* pieces[] = {
      "\\", "/", ".", "..", "ZIPS", "sub", "C:", "*", "?", " ", "~", "\xff", "NUL", "x"};
  std::uint32_t seed = 12345;
  int resolved = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string path;
    // From 0 to 8 pieces: the seed 12345 leaves remainder 6, so the first path has six.
    const int length = static_cast<int>(seed % 9);
    for (int j = 0; j < length; ++j) {
      // Unsigned arithmetic wraps, which is well defined, and the fixed start makes every run
      // repeat the same paths. The upper bits are used because the low ones of such a generator
      // cycle quickly.
      seed = seed * 1103515245u + 12345u;
      path += pieces[(seed >> 16) % std::size(pieces)];
    }
    // This extra step is needed for a length of 0, where the inner loop does not touch the seed
    // and every later path would be empty too.
    seed = seed * 1103515245u + 12345u;
    const auto host_path = ToHostPath(path);
    if (!host_path || *host_path == "/dev/null") continue;
    ++resolved;
    // Folding ".." first keeps a path such as root/../x from passing merely by its prefix.
    const std::filesystem::path normal = std::filesystem::path(*host_path).lexically_normal();
    EXPECT_TRUE(normal.string().starts_with(tree.Root())) << path << " -> " << *host_path;
  }
  EXPECT_GT(resolved, 1000);
}

}  // namespace
}  // namespace ruk::host::dosview
