#pragma once

#include <exception>
#include <string>

namespace ruk::base {

// The words for an exception that escaped a tool's own code, for the one line the tool ends
// with: the kind of failure in the tool's words, never a library's own text.
std::string EscapedExceptionWords(const std::exception_ptr& error);

// The variable naming the one place where FaultPoint throws, in a test of a tool's last
// resort; unset, nothing throws.
inline constexpr const char* kToolFaultVariable = "RUK_TOOL_FAULT";
// Throws std::logic_error when kToolFaultVariable names `point`.
void FaultPoint(const char* point);

}  // namespace ruk::base
