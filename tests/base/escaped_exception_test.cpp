// The words a tool ends with for an exception that escaped it: the kind of failure, never the
// library's own text.
#include "base/escaped_exception.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

namespace ruk::base {
namespace {

template <typename Error>
std::string WordsFor(const Error& error) {
  return EscapedExceptionWords(std::make_exception_ptr(error));
}

TEST(EscapedException, TheKindOfFailureNeverTheLibrarysText) {
  EXPECT_EQ(WordsFor(std::bad_alloc()), "out of memory");
  EXPECT_EQ(WordsFor(std::system_error(ENOSPC, std::generic_category(), "raw text")),
            "a system call failed: No space left on device");
  EXPECT_EQ(WordsFor(std::out_of_range("basic_string_view::substr: __pos")),
            "an unexpected fault in the program");
  EXPECT_EQ(WordsFor(std::future_error(std::future_errc::no_state)),
            "an unexpected fault in the program");
  EXPECT_EQ(WordsFor(42), "an unexpected fault in the program");
}

}  // namespace
}  // namespace ruk::base
