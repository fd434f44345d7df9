/*
 * Searches temporary trees through FindFirst and FindNext and checks the entries, their order and
 * the status codes. A search lives in its 43-byte buffer: FindFirst fills it, DecodeEntry reads
 * the current entry from it, and FindNext moves it on, so the same buffer must be passed along
 * until the status is no longer 0. Status 1 means nothing more was found and 2 means a buffer of
 * the wrong length. Behind the buffers stands a limited set of held snapshots, which the later
 * tests fill, copy from and outlive.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "dirsvc/dos_services.h"
#include "dirsvc/interrupt.h"
#include "host/dosview/search.h"
#include "tests/support/temp_tree.h"

namespace ruk::dirsvc {
namespace {

using testing::TempTree;

// Runs a whole search and returns its entries in the order found. The entry is decoded before
// FindNext, which replaces it in the buffer. A search without a match skips the loop and returns
// an empty list, and the final status must be 1 either way.
std::vector<DirEntry> SearchAll(const std::string& path) {
  std::vector<DirEntry> found;
  SearchBuffer buffer;
  SearchStatus status = 0;
  FindFirst(path, buffer, status);
  while (status == 0) {
    EXPECT_EQ(buffer.size(), 43u);
    DirEntry entry;
    DecodeEntry(buffer, entry);
    found.push_back(entry);
    FindNext(buffer, status);
  }
  EXPECT_EQ(status, 1);
  return found;
}

// The names keep their padding to 12 characters, so "A.ZIP" comes back with seven blanks behind
// it.
std::vector<std::string> Names(const std::vector<DirEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.Name);
  return names;
}

void SetLocalTime(const std::string& path, int year, int month, int day, int hour, int minute,
                  int second) {
  // tm counts years from 1900 and months from 0. With tm_isdst at -1, mktime works out daylight
  // saving itself, so the hour read back is the hour given.
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  const timespec when{mktime(&local), 0};
  const timespec times[2] = {when, when};
  // Without AT_SYMLINK_NOFOLLOW the times of a link's target would be changed instead of its own.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(FindFirst, StarZipFindsEveryKindOfEntryInDirectoryOrder) {
  TempTree tree;
  tree.Dir("ZIPS/OLD.ZIP");
  tree.File("ZIPS/data.zip", "12345");
  tree.File("ZIPS/DATA.ZIP");
  tree.File("ZIPS/My Archive 2024.zip");
  tree.File("ZIPS/locked.zip", "", 0444);
  tree.File("ZIPS/notes.txt");
  ASSERT_EQ(mkfifo(tree.Path("ZIPS/pipe.zip").c_str(), 0644), 0);
  std::filesystem::create_symlink("/nonexistent", tree.Path("ZIPS/link.zip"));
  tree.Cd("ZIPS");
  const auto entries = SearchAll("C:\\ZIPS\\*.ZIP");
  // The order ignores case, and names that differ only in case go by their bytes, so DATA.ZIP
  // precedes data.zip. The long name is sorted under its short form, between "locked" and "OLD".
  EXPECT_EQ(Names(entries), (std::vector<std::string>{
                                "DATA.ZIP    ", "data.zip    ", "link.zip    ", "locked.zip  ",
                                "MY~JIV9U.ZIP", "OLD.ZIP     ", "pipe.zip    "}));
  ASSERT_EQ(entries.size(), 7u);
  // The attributes are DOS bits: 0x20 archive, 0x10 directory, 0x04 system, 0x01 read-only. The
  // locked file therefore has 0x20 + 0x01 = 0x21 and the FIFO 0x20 + 0x04 = 0x24.
  EXPECT_EQ(entries[1].Attribute, 0x20);
  EXPECT_EQ(entries[1].Size, 5);
  EXPECT_EQ(entries[2].Attribute, 0x20);  // a link: an ordinary file of size 0
  EXPECT_EQ(entries[2].Size, 0);
  EXPECT_EQ(entries[3].Attribute, 0x21);  // no write bit: read-only
  EXPECT_EQ(entries[5].Attribute, 0x10);
  EXPECT_EQ(entries[6].Attribute, 0x24);  // a FIFO is a system file; nothing waits on it
  // The same search without the drive, and relative.
  EXPECT_EQ(Names(SearchAll("*.ZIP")), Names(entries));
  EXPECT_EQ(Names(SearchAll("\\ZIPS\\*.zip")), Names(entries));
}

TEST(FindFirst, SocketIsASystemFile) {
  TempTree tree;
  const std::string path = tree.Path("s.zip");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, so that one zero byte of the cleared address remains as the end of the path;
  // copy() adds none.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The search runs while the socket is bound. Its name would stay on disk after close() as well.
  const auto entries = SearchAll("*.ZIP");
  close(fd);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Attribute, 0x24);
}

TEST(FindFirst, DeviceNodeIsASystemFile) {
  TempTree tree;
  // Creating a device node needs privileges, so the test is skipped where they are lacking. Device
  // 1,3 is the null device on Linux.
  if (mknod(tree.Path("dev.zip").c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "cannot create a device node here";
  }
  const auto entries = SearchAll("*.ZIP");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Attribute, 0x24);
  EXPECT_EQ(entries[0].Size, 0);
}

TEST(FindFirst, DotEntriesOutsideTheRootOnly) {
  TempTree tree;
  tree.File("A");
  tree.Dir("SUB");
  // The tree's root is the root of C:, and a DOS root directory has no "." and ".." entries. SUB
  // is empty but still lists both.
  EXPECT_EQ(Names(SearchAll("C:\\*.*")),
            (std::vector<std::string>{"A           ", "SUB         "}));
  const auto sub = SearchAll("C:\\SUB\\*.*");
  EXPECT_EQ(Names(sub), (std::vector<std::string>{".           ", "..          "}));
  EXPECT_EQ(sub[0].Attribute, 0x10);
}

TEST(FindFirst, NothingMatchingOrUnusableGivesOne) {
  TempTree tree;
  tree.File("a.txt");
  tree.Dir("REAL");
  std::filesystem::create_symlink(tree.Path("REAL"), tree.Path("LINK"));
  // Gives the linked directory a match, so status 1 for C:\LINK\*.ZIP shows that the link is not
  // followed and not merely that nothing is there.
  tree.File("REAL/x.zip");
  for (const char* path : {"*.ZIP", "C:\\MISSING\\*.*", "D:\\*.*", "C:\\LINK\\*.ZIP", "C:\\",
                           "C:\\a.txt\\*.*", "NUL"}) {
    SearchBuffer buffer;
    // Starts at 0 so that the 1 checked below must come from the call. Even a failed search leaves
    // a buffer of full length.
    SearchStatus status = 0;
    FindFirst(path, buffer, status);
    EXPECT_EQ(status, 1) << path;
    EXPECT_EQ(buffer.size(), 43u);
  }
}

TEST(FindFirst, PlainNameFindsOnlyWhatItLooksUp) {
  TempTree tree;
  tree.File("RUK.PRO");
  tree.File("ruk.pro");
  // Both names shorten to the same alias. "co 11080.zip" is the smaller because '1' sorts before
  // '9', so it keeps CO~1BDLK.ZIP and "co 9344.zip" gets CO~1BDLJ.ZIP.
  tree.File("co 9344.zip");
  tree.File("co 11080.zip");
  EXPECT_EQ(Names(SearchAll("RUK.PRO")), (std::vector<std::string>{"RUK.PRO     "}));
  // No file is spelled this way, yet one entry comes back and not both. A plain name is a lookup
  // with a single result; only wildcards can give several.
  EXPECT_EQ(Names(SearchAll("Ruk.Pro")), (std::vector<std::string>{"RUK.PRO     "}));
  // One own alias: the smaller host name keeps it, the other has the one below.
  EXPECT_EQ(Names(SearchAll("CO~1BDLK.ZIP")), (std::vector<std::string>{"CO~1BDLK.ZIP"}));
  EXPECT_EQ(Names(SearchAll("co~1bdlj.zip")), (std::vector<std::string>{"CO~1BDLJ.ZIP"}));
  EXPECT_EQ(SearchAll("CO~1BDL?.Z?P").size(), 2u);  // a pattern: both
}

TEST(DecodeEntry, TimesDatesAndNames) {
  TempTree tree;
  tree.File("ABCDEFGH.ZIP");
  tree.File("A.ZIP");
  tree.File("FUTURE.ZIP");
  tree.File("OLD.ZIP");
  // DOS stores seconds in units of two, so 58 seconds are read back as 29 units.
  SetLocalTime(tree.Path("ABCDEFGH.ZIP"), 1991, 3, 9, 14, 31, 58);
  SetLocalTime(tree.Path("A.ZIP"), 2107, 12, 31, 12, 0, 0);
  // A DOS date has seven bits for years counted from 1980, which ends at 1980 + 127 = 2107. The
  // year 2200 is beyond that and 1975 lies before the start.
  SetLocalTime(tree.Path("FUTURE.ZIP"), 2200, 6, 1, 0, 0, 0);
  SetLocalTime(tree.Path("OLD.ZIP"), 1975, 6, 1, 0, 0, 0);
  const auto entries = SearchAll("*.ZIP");
  ASSERT_EQ(entries.size(), 4u);
  // The entries come in name order, not in the order of creation: the short A.ZIP first, then
  // ABCDEFGH.ZIP, whose name fills all 12 characters.
  const DirEntry& a = entries[0];
  EXPECT_EQ(a.Name, "A.ZIP       ");
  EXPECT_EQ((std::vector<int>{a.Year, a.Month, a.Day}), (std::vector<int>{2107, 12, 31}));
  const DirEntry& b = entries[1];
  EXPECT_EQ(b.Name, "ABCDEFGH.ZIP");
  EXPECT_EQ((std::vector<int>{b.Hour, b.Minute, b.TwoSecondUnits, b.Day, b.Month, b.Year}),
            (std::vector<int>{14, 31, 29, 9, 3, 1991}));
  const DirEntry& future = entries[2];  // clamped to the last moment a date word holds
  EXPECT_EQ((std::vector<int>{future.Year, future.Month, future.Day, future.Hour, future.Minute,
                              future.TwoSecondUnits}),
            (std::vector<int>{2107, 12, 31, 23, 59, 29}));
  const DirEntry& old = entries[3];  // clamped to the first
  EXPECT_EQ((std::vector<int>{old.Year, old.Month, old.Day, old.Hour, old.Minute}),
            (std::vector<int>{1980, 1, 1, 0, 0}));
}

TEST(FindNext, WrongLengthGivesTwoAndLeavesTheTransferAddress) {
  TempTree tree;
  tree.File("A.ZIP");
  tree.File("B.ZIP");
  SearchBuffer buffer;
  // Starts at a value other than 0, so the assertion after FindFirst cannot pass by accident.
  SearchStatus status = 1;
  FindFirst("*.ZIP", buffer, status);
  ASSERT_EQ(status, 0);
  RegisterSet r;
  // Function 2Fh of interrupt 21h returns the current disk transfer address in ES:BX.
  r.ax = 0x2F00;
  std::int16_t number = 0x21;
  InterruptCall(number, r, r);
  const auto before = std::make_pair(r.es, r.bx);
  // One byte short and one byte long. Both must be turned away before the transfer address is
  // moved, and the buffer must keep the length it came with.
  for (std::size_t length : {42u, 44u}) {
    SearchBuffer wrong = buffer;
    wrong.resize(length, ' ');
    FindNext(wrong, status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(wrong.size(), length);
    // r serves as input and output of the call, so the function number is loaded again each time.
    r.ax = 0x2F00;
    InterruptCall(number, r, r);
    EXPECT_EQ(std::make_pair(r.es, r.bx), before);
  }
  // The rejected calls worked on copies and did not advance the search: B.ZIP is still to come,
  // and after it the search stays at its end.
  FindNext(buffer, status);  // the search itself goes on
  EXPECT_EQ(status, 0);
  FindNext(buffer, status);
  EXPECT_EQ(status, 1);
  FindNext(buffer, status);  // and stays ended
  EXPECT_EQ(status, 1);
}

TEST(FindNext, BlankBufferFindsNothing) {
  // The length is right, so this is not the wrong-length status 2. The contents belong to no
  // search, which counts as one that has ended.
  SearchBuffer buffer(43, ' ');
  SearchStatus status = 0;
  FindNext(buffer, status);
  EXPECT_EQ(status, 1);
}

TEST(FindNext, NestedSearchesCopiesAndOneLeftUnfinished) {
  TempTree tree;
  tree.Dir("A");
  tree.Dir("B");
  for (const char* name : {"A1", "A2", "A3"}) tree.File(std::string("A/") + name);
  for (const char* name : {"B1", "B2"}) tree.File(std::string("B/") + name);
  SearchBuffer outer;
  SearchStatus status = 0;
  // Three kinds of disturbance come between the steps of this search: a complete search of B, one
  // left after its first entry, and a copy of its own buffer.
  FindFirst("C:\\A\\A*", outer, status);
  std::vector<std::string> seen;
  SearchBuffer copy;
  while (status == 0) {
    DirEntry entry;
    DecodeEntry(outer, entry);
    seen.push_back(entry.Name.substr(0, 2));
    // The copy is made while A1 is current, so continuing it later must give A2 and A3, whatever
    // the original has done since.
    if (seen.size() == 1) copy = outer;  // continues on its own from here
    // The count is 4 because "." and ".." are listed along with B1 and B2.
    seen.push_back("(" + std::to_string(SearchAll("C:\\B\\*.*").size()) + ")");
    SearchBuffer abandoned;
    SearchStatus ignored = 0;
    FindFirst("C:\\B\\B*", abandoned, ignored);  // never continued
    FindNext(outer, status);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"A1", "(4)", "A2", "(4)", "A3", "(4)"}));
  std::vector<std::string> from_copy;
  // Moves on before decoding, because the copied buffer still holds A1.
  FindNext(copy, status);
  while (status == 0) {
    DirEntry entry;
    DecodeEntry(copy, entry);
    from_copy.push_back(entry.Name.substr(0, 2));
    FindNext(copy, status);
  }
  EXPECT_EQ(from_copy, (std::vector<std::string>{"A2", "A3"}));
}

TEST(FindNext, EntryGoneSinceFindFirstIsSkipped) {
  TempTree tree;
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) tree.File(name);
  SearchBuffer buffer;
  SearchStatus status = 0;
  FindFirst("*.ZIP", buffer, status);
  ASSERT_EQ(status, 0);
  // B.ZIP was there when the search began but is gone when its turn comes. FindNext must pass over
  // it to C.ZIP and not end the search or return a stale entry.
  std::filesystem::remove(tree.Path("B.ZIP"));
  FindNext(buffer, status);
  DirEntry entry;
  DecodeEntry(buffer, entry);
  EXPECT_EQ(entry.Name, "C.ZIP       ");
}

TEST(FindNext, LeastRecentlyUsedSearchIsDroppedBeyond256) {
  TempTree tree;
  tree.File("A.ZIP");
  tree.File("B.ZIP");
  // One search more than can be held at a time, so starting the last one pushes out exactly one
  // other.
  std::vector<SearchBuffer> buffers(host::dosview::kMaxSnapshots + 1);
  SearchStatus status = 0;
  for (auto& buffer : buffers) {
    FindFirst("*.ZIP", buffer, status);
    ASSERT_EQ(status, 0);
  }
  // A dropped search answers 1, just like one that has ended, so its caller sees no special error.
  // The second oldest and the newest still continue.
  FindNext(buffers[0], status);  // the oldest was dropped for the last
  EXPECT_EQ(status, 1);
  FindNext(buffers[1], status);
  EXPECT_EQ(status, 0);
  FindNext(buffers.back(), status);
  EXPECT_EQ(status, 0);
}

TEST(FindNext, EndedSearchesDoNotPileUp) {
  TempTree tree;
  tree.File("A.ZIP");
  // Earlier tests may have left searches open, so the count is compared with this starting value
  // and not with zero.
  const std::size_t before = host::dosview::HeldSnapshots();
  // Each round runs to its end. If ended searches were kept, 300 rounds would raise the count well
  // beyond the one extra allowed below.
  for (int i = 0; i < 300; ++i) ASSERT_EQ(SearchAll("*.ZIP").size(), 1u);
  EXPECT_LE(host::dosview::HeldSnapshots(), before + 1);
}

TEST(FindFirst, TenThousandEntries) {
  TempTree tree;
  constexpr int kCount = 10000;
  // Names such as F0.ZIP and F9999.ZIP fit the DOS form as they are, so no aliases are involved.
  for (int i = 0; i < kCount; ++i) tree.File("F" + std::to_string(i) + ".ZIP");
  const auto entries = SearchAll("*.ZIP");
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(kCount));
  for (std::size_t i = 1; i < entries.size(); ++i) {
    // Strictly less proves the order and also that no entry comes twice. F1.ZIP precedes F10.ZIP
    // because '.' sorts before '0'.
    EXPECT_LT(entries[i - 1].Name, entries[i].Name);
  }
}

}  // namespace
}  // namespace ruk::dirsvc
