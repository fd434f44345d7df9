// Archives behind bytes their offsets leave out (a stub put before them by concatenation, as
// a self-extracting archive made by cat): extracted as unzip extracts them, every check kept,
// and stamped with the stub and the offsets kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/tool_run.h"

namespace ruk::tools_test {
namespace {

const std::string kPkunzip = RUK_PKUNZIP;
const std::string kPkzip = RUK_PKZIP;
const std::string kReadPast =
    " bytes before the archive that its offsets leave out, read past them";

// The stub, the tree the archives are made from, and Python's zipfile to make some of them.
const std::string kSetUp =
    "printf '#!/bin/sh\\necho self-extracting\\nexit 0\\n' > stub && mkdir -p t/sub && "
    "printf one > t/a.txt && printf two > t/sub/b.txt && head -c 70000 /dev/urandom > "
    "t/sub/r.bin && ";
const std::string kZipfile = "python3 -c \"import sys, zipfile; ";
const std::string kEntries =
    "z.writestr('a.txt', 'one' * 100); z.writestr('sub/b.txt', 'two'); "
    "z.writestr('sub/c.txt', ''); z.close()\"";

struct Prefixed {
  const char* label;
  std::string make;  // leaves A.ZIP, the stub and then the archive
};

const Prefixed kArchives[] = {
    {"zip -r", "(cd t && zip -q -r ../a.zip .) && cat stub a.zip > A.ZIP"},
    {"zipfile writing to a pipe: data descriptors",
     kZipfile + "z = zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED); " + kEntries +
         " | cat stub - > A.ZIP"},
    {"zipfile with a Zip64 end record",
     kZipfile + "zipfile.ZIP_FILECOUNT_LIMIT = 1; z = zipfile.ZipFile('a.zip', 'w'); " + kEntries +
         " && cat stub a.zip > A.ZIP"},
    {"a name libzip reads (UTF-8)",
     kZipfile + "z = zipfile.ZipFile('a.zip', 'w'); z.writestr('caf\\u00e9.txt', 'x'); " +
         kEntries + " && cat stub a.zip > A.ZIP"},
    {"a stub holding what looks like records",
     "printf 'PK\\005\\006\\0\\0\\0\\0\\001\\0\\001\\0\\056\\0\\0\\0\\0\\0\\0\\0\\0\\0"
     "PK\\001\\002' >> stub && (cd t && zip -q -r ../a.zip .) && cat stub a.zip > A.ZIP"},
};

TEST(UnadjustedPrefix, ExtractedAsUnzipDoes) {
  for (const Prefixed& archive : kArchives) {
    SCOPED_TRACE(archive.label);
    TempDir dir;
    ASSERT_EQ(Shell(kSetUp + archive.make, dir.path()).status, 0);
    const RunResult unzip = RunTool({"unzip", "-o", "A.ZIP", "-d", "expected"}, dir.path());
    ASSERT_EQ(unzip.status, 1) << unzip.output;  // its warning: the archive is of that kind
    ASSERT_NE(unzip.output.find("extra bytes at beginning"), std::string::npos) << unzip.output;
    const RunResult run = RunTool({kPkunzip, "-dq", "./A.ZIP", "./work"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(kReadPast), std::string::npos) << run.output;
    EXPECT_FALSE(TreeOf(dir / "work").empty());
    EXPECT_EQ(TreeOf(dir / "work"), TreeOf(dir / "expected"));
    EXPECT_EQ(RunTool({"diff", "-r", "expected", "work"}, dir.path()).status, 0);
  }
}

// PKZIP stamps and comments them: the stub is kept byte for byte and still runs, the archive's
// offsets stay as they were (the archive after the stub reads alone, as a stub that reads its
// own archive reads it), unzip passes the whole, and every entry is kept.
TEST(UnadjustedPrefix, StampedAndCommentedBehindTheStub) {
  std::vector<Prefixed> archives(std::begin(kArchives), std::end(kArchives));
  archives.push_back(
      {"an archive without entries",
       kZipfile + "zipfile.ZipFile('a.zip', 'w').close()\" && cat stub a.zip > A.ZIP"});
  for (const Prefixed& archive : archives) {
    SCOPED_TRACE(archive.label);
    TempDir dir;
    ASSERT_EQ(
        Shell(kSetUp + archive.make + " && cp A.ZIP OLD.ZIP && : > RUK.PRO", dir.path()).status, 0);
    const std::string stub = ReadFile(dir / "stub");
    const RunResult stamp = RunTool({kPkzip, "-!a", "./A.ZIP", "./RUK.PRO"}, dir.path());
    EXPECT_EQ(stamp.status, 0) << stamp.output;
    const RunResult comment = RunTool({kPkzip, "-z", "./A.ZIP"}, dir.path(), "behind a stub\n");
    EXPECT_EQ(comment.status, 0) << comment.output;

    const std::string stamped = ReadFile(dir / "A.ZIP");
    EXPECT_EQ(stamped.substr(0, stub.size()), stub);
    EXPECT_EQ(Shell("sh A.ZIP", dir.path()).output, "self-extracting\n");
    WriteFile(dir / "ALONE.ZIP", stamped.substr(stub.size()));
    const RunResult alone = Shell("unzip -tq ALONE.ZIP", dir.path());
    EXPECT_EQ(alone.status, 0) << alone.output;
    const RunResult whole = Shell("unzip -t A.ZIP", dir.path());
    EXPECT_EQ(whole.status, 1) << whole.output;  // its warning on the stub, and no error
    EXPECT_NE(whole.output.find("No errors detected"), std::string::npos) << whole.output;
    EXPECT_NE(whole.output.find("RUK.PRO"), std::string::npos) << whole.output;
    EXPECT_EQ(Shell("unzip -z ALONE.ZIP | tail -n +2", dir.path()).output, "behind a stub\n");
    const RunResult kept = RunTool(ZipCheck({"same", "OLD.ZIP", "A.ZIP"}), dir.path());
    EXPECT_EQ(kept.status, 0) << kept.output;
  }
}

// Patches A.ZIP in place: the first `what` at or after the stub replaced by `with`.
std::string Patch(const std::string& what, const std::string& with) {
  return " && python3 -c \"import sys; d = open('A.ZIP', 'rb').read(); s = len(open('stub', "
         "'rb').read()); i = d.index(" +
         what + ", s); open('A.ZIP', 'wb').write(d[:i] + " + with + " + d[i + len(" + what +
         "):])\"";
}

TEST(UnadjustedPrefix, DamageStillRefused) {
  const std::string kZip = "(cd t && zip -q -r ../a.zip .) && cat stub a.zip > A.ZIP";
  const struct {
    const char* label;
    std::string make;
    std::string refusal;
  } kCases[] = {
      {"a local header not where its shifted offset says",
       kZip + Patch("b'PK\\x03\\x04'", "b'PK\\x03\\x05'"), "A.ZIP: not a ZIP archive"},
      {"a directory size that puts the shifted directory elsewhere",
       kZip + " && python3 -c \"import struct; d = bytearray(open('A.ZIP', 'rb').read()); "
              "i = d.rindex(b'PK\\x05\\x06') + 12; "
              "d[i:i + 4] = struct.pack('<I', struct.unpack('<I', d[i:i + 4])[0] + 1); "
              "open('A.ZIP', 'wb').write(d)\"",
       "A.ZIP: not a ZIP archive"},
      {"an overlap bomb", "$CHECK make overlap-quoted b.zip && cat stub b.zip > A.ZIP",
       "A.ZIP: overlapping entries (possible zip bomb), not extracted"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    ASSERT_EQ(ShellWithCheck(kSetUp + c.make, dir.path()).status, 0);
    const RunResult run = RunTool({kPkunzip, "-dq", "./A.ZIP", "./work"}, dir.path());
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(c.refusal), std::string::npos) << run.output;
    EXPECT_EQ(TreeOf(dir / "work"), std::vector<std::string>{}) << run.output;
  }
}

// A name that leads out of the target is refused as in any archive; the rest is extracted.
TEST(UnadjustedPrefix, TraversalStillRefused) {
  TempDir dir;
  ASSERT_EQ(Shell(kSetUp + kZipfile +
                      "z = zipfile.ZipFile('a.zip', 'w'); z.writestr('../evil.txt', 'x'); " +
                      kEntries + " && cat stub a.zip > A.ZIP && mkdir in",
                  dir.path())
                .status,
            0);
  const RunResult run = RunTool({kPkunzip, "-dq", "../A.ZIP", "./work"}, dir / "in");
  EXPECT_NE(run.status, 0) << run.output;
  EXPECT_EQ(TreeOf(dir / "in"), (std::vector<std::string>{"work/", "work/a.txt", "work/sub/",
                                                          "work/sub/b.txt", "work/sub/c.txt"}))
      << run.output;
  EXPECT_EQ(TreeOf(dir / "in/work").size(), 4u);
}

}  // namespace
}  // namespace ruk::tools_test
