/*
 * Turns an escaped exception into fixed words by rethrowing it and matching its type, and offers
 * named points where a test can raise one.
 */
#include "base/escaped_exception.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>

namespace ruk::base {

std::string EscapedExceptionWords(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::system_error& failure) {
    const std::error_category& category = failure.code().category();
    // These two categories hold errno values, which strerror can word; another category's number
    // would get an unrelated message.
    if (category == std::system_category() || category == std::generic_category())
      return std::string("a system call failed: ") + std::strerror(failure.code().value());
    return "an unexpected fault in the program";
  } catch (...) {
    return "an unexpected fault in the program";
  }
}

void FaultPoint(const char* point) {
  // Read once: the points lie on paths taken for every entry.
  static const char* const named = std::getenv(kToolFaultVariable);
  // The whole name must match; EscapedExceptionWords gives this logic_error the words of an
  // unexpected fault.
  if (named != nullptr && std::strcmp(named, point) == 0)
    throw std::logic_error(std::string("fault point ") + point);
}

}  // namespace ruk::base
