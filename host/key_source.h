#pragma once

#include <cstddef>
#include <optional>

#include "host/clock.h"

namespace ruk::host {

class KeyQueue;

// Where keys come from: what the hosts differ in. The keyboard buffer itself is one
// KeyQueue, the console's, which its source feeds; the source holds only what has arrived
// and is not yet in the queue (bytes of an unfinished sequence, keys decoded meanwhile).
class KeySource {
 public:
  virtual ~KeySource() = default;

  // A descriptor that becomes readable when input arrives (-1 when there is none), for a
  // wait on a child and the keyboard together.
  virtual int InputDescriptor() const = 0;
  // A descriptor that becomes readable when the screen must be drawn again at once (the
  // terminal was resized, or the program continued after a stop); -1 when there is none.
  // ReadAvailable takes what it signalled and draws the screen again.
  virtual int RedrawDescriptor() const = 0;
  // Moves the keys that have arrived into `keys`, in order, without waiting (beyond telling
  // a lone Escape from the start of a sequence).
  virtual void ReadAvailable(KeyQueue& keys) = 0;
  // Blocks until `keys` holds more than `queued` keys or `deadline` passes (none: no
  // deadline), moving keys in as they arrive. True when the keys are there. Never spins.
  virtual bool WaitForKeys(KeyQueue& keys, std::size_t queued,
                           std::optional<TimePoint> deadline) = 0;
  // Drops what has arrived and is not yet in the queue, and every byte not yet a key.
  virtual void DiscardArrived() = 0;
};

}  // namespace ruk::host
