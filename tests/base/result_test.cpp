/*
 * Checks what a caller gets from a Result: a value reached through * and ->, or a failure with an
 * errno and words, told apart by ok() or by the Result's own truth value. NameOrFailure returns
 * either kind, which shows that a plain string and a failure both convert on return. The other
 * tests cover a Result with no value, one whose value can only be moved, and one with a wider
 * failure type.
 */
#include "base/result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

namespace ruk::base {
namespace {

Result<std::string> NameOrFailure(bool ok) {
  if (ok) return std::string("RUK.CFG");
  return ErrnoFailure(ENOSPC, "writing RUK.CFG");
}

TEST(Result, HoldsTheValueOrTheFailureWithItsErrnoAndWords) {
  const Result<std::string> named = NameOrFailure(true);
  ASSERT_TRUE(named.ok());
  EXPECT_EQ(*named, "RUK.CFG");
  EXPECT_EQ(named->size(), 7u);
  const Result<std::string> failed = NameOrFailure(false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.failure().errno_value, ENOSPC);
  // The caller's text comes first, then a colon and a blank, then the system's words for the
  // errno.
  EXPECT_EQ(failed.failure().words, "writing RUK.CFG: No space left on device");
}

TEST(Result, ErrnoFailureWithoutWhatIsTheSystemsWordsAlone) {
  const Failure failure = ErrnoFailure(ENOENT);
  EXPECT_EQ(failure.errno_value, ENOENT);
  EXPECT_EQ(failure.words, "No such file or directory");
}

TEST(Result, VoidIsDoneUnlessGivenAFailure) {
  const Result<void> done;
  EXPECT_TRUE(done.ok());
  const Result<void> refused = Failure{0, "RUK.PRO is read-only"};
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.failure().errno_value, 0) << "a refusal of the code's own";
  EXPECT_EQ(refused.failure().words, "RUK.PRO is read-only");
}

// A value that cannot be copied is moved out, as a descriptor's owner is.
TEST(Result, MovesOutAValueThatCannotBeCopied) {
  Result<std::unique_ptr<int>> held = std::make_unique<int>(7);
  ASSERT_TRUE(held.ok());
  const std::unique_ptr<int> taken = std::move(held).value();
  EXPECT_EQ(*taken, 7);
}

// A layer's own failure adds to Failure; the words and errno travel with it.
struct Numbered : Failure {
  int number = 0;
};

TEST(Result, CarriesALayersFailureThatAddsToFailure) {
  Numbered numbered;
  numbered.errno_value = EROFS;
  numbered.words = "Read-only file system";
  numbered.number = 70;
  // The second parameter names the failure type. Held as a plain Failure, the object would be
  // sliced and the 70 lost.
  const Result<void, Numbered> refused = numbered;
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.failure().number, 70);
  EXPECT_EQ(refused.failure().errno_value, EROFS);
  EXPECT_EQ(refused.failure().words, "Read-only file system");
}

}  // namespace
}  // namespace ruk::base
