#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/clock.h"

namespace ruk::host {

// The keyboard buffer: key texts queued as they arrive (one character, or 00h and a scan
// code), taken only by a reader.
class KeySource {
 public:
  virtual ~KeySource() = default;

  // Takes the oldest queued key; "" when none is queued. Never waits (beyond telling a
  // lone Escape from the start of a sequence).
  virtual std::string TakeKey() = 0;
  // Blocks until more than `queued` keys are queued or `deadline` passes (none: no
  // deadline). True when the keys are there. Never spins.
  virtual bool WaitForKeys(std::size_t queued, std::optional<TimePoint> deadline) = 0;
  // How many keys are queued now (after taking what has arrived).
  virtual std::size_t Queued() = 0;
  // Drops every queued key and every byte not yet decoded.
  virtual void DiscardQueued() = 0;

  // For the command runner, which waits on a child and the keyboard together: a
  // descriptor that becomes readable when input arrives (-1 when there is none), and the
  // step that moves what has arrived into the queue without waiting.
  virtual int InputDescriptor() const = 0;
  virtual void ReadAvailable() = 0;
  // A descriptor that becomes readable when the screen must be drawn again at once (the
  // terminal was resized, or the program continued after a stop); -1 when there is none.
  // ReadAvailable() takes what it signalled and draws the screen again.
  virtual int RedrawDescriptor() const { return -1; }

  // Takes the key at queue position `position` (0: the oldest), leaving the keys before it
  // queued: the interactive shell takes the keys typed while it runs, and those typed
  // before it started stay for RUK's next reader. "" when no key is queued there.
  virtual std::string TakeKeyAt(std::size_t position) = 0;
  // Removes the first queued key equal to `key` at `position` or later, leaving every
  // other key queued in its order; false when there is none. A command line's program
  // takes only Ctrl+C this way.
  virtual bool TakeFirst(std::string_view key, std::size_t position) = 0;
};

}  // namespace ruk::host
