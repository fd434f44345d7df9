#pragma once

#include <string>

#include "base/result.h"

// A shared library loaded by name only when it is needed, its functions called through typed
// objects, so that a program is not linked with it and a direct call would not link. Each
// library's own list of functions says which it uses (tools/*/lib*_calls.h).
namespace ruk::base {

// Ends the process for a call of `library`'s function `name` made before the library was
// loaded: a fault of this program.
[[noreturn]] void CalledBeforeLoaded(const char* library, const char* name);

template <typename Signature>
class LibraryCall;

// One function of `library`, typed from the library's own declaration.
template <typename Result, typename... Arguments>
class LibraryCall<Result(Arguments...)> {
 public:
  constexpr LibraryCall(const char* library, const char* name) : library_(library), name_(name) {}
  const char* name() const { return name_; }
  void Bind(void* function) { function_ = reinterpret_cast<Result (*)(Arguments...)>(function); }
  Result operator()(Arguments... arguments) const {
    if (function_ == nullptr) CalledBeforeLoaded(library_, name_);
    return function_(arguments...);
  }

 private:
  const char* library_;
  const char* name_;
  Result (*function_)(Arguments...) = nullptr;
};

// A function the library declares noexcept (liblzma's) is called alike.
template <typename Result, typename... Arguments>
class LibraryCall<Result(Arguments...) noexcept> : public LibraryCall<Result(Arguments...)> {
 public:
  using LibraryCall<Result(Arguments...)>::LibraryCall;
};

// Opens a library by its soname and binds calls to its functions by name: every Bind, then
// Finish, which says whether all of it could be had.
class LibraryBinder {
 public:
  // `library` names it in messages; `dlopen_flags` as dlopen(3) takes them.
  LibraryBinder(const char* library, const char* soname, int dlopen_flags);
  LibraryBinder(const LibraryBinder&) = delete;
  LibraryBinder& operator=(const LibraryBinder&) = delete;

  template <typename Call>
  void Bind(Call& call) {
    if (void* found = Find(call.name()); found != nullptr) call.Bind(found);
  }
  // Done when the library opened and had every function bound; else why ("cannot load L:
  // ...", "cannot use L SONAME: it lacks f, g").
  Result<void> Finish() const;

 private:
  void* Find(const char* name);

  const char* library_;
  const char* soname_;
  void* handle_ = nullptr;
  std::string open_failure_;
  std::string missing_;
};

}  // namespace ruk::base
