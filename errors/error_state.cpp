/*
 * Keeps the error states as a stack: constructing one puts it in force, destroying it restores the
 * one before, so the newest must go first.
 */
#include "errors/error_state.h"

namespace ruk::errors {
namespace {

ErrorState::Fields*& InForce() {
  static ErrorState::Fields process_state;
  static ErrorState::Fields* in_force = &process_state;
  return in_force;
}

}  // namespace

ErrorState::ErrorState() : previous_(InForce()) {
  InForce() = &fields_;
}

ErrorState::~ErrorState() {
  InForce() = previous_;
}

ErrorState::Fields& CurrentErrorState() {
  return *InForce();
}

}  // namespace ruk::errors
