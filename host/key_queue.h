#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/clock.h"
#include "host/key_source.h"

namespace ruk::host {

// The keyboard buffer: key texts (one character, or 00h and a scan code) queued as they
// arrive and taken only by a reader. There is one, the console's; its key source feeds it
// (the terminal with the keys its decoder makes of the bytes typed, a test with scripted
// keys). Every take first moves in what has arrived. Keys are taken at a position, so that
// keys typed before a child started stay for the next reader.
class KeyQueue {
 public:
  explicit KeyQueue(KeySource& source) : source_(source) {}
  KeyQueue(const KeyQueue&) = delete;
  KeyQueue& operator=(const KeyQueue&) = delete;

  // The source's side: a key has arrived.
  void Push(std::string key) { keys_.push_back(std::move(key)); }
  // How many keys are in the queue, without moving in what has arrived: for a source
  // feeding it while it waits.
  std::size_t Size() const { return keys_.size(); }

  // Takes the oldest key; "" when none is queued. Never waits (beyond telling a lone
  // Escape from the start of a sequence).
  std::string TakeKey() { return TakeKeyAt(0); }
  // Takes the key at `position` (0: the oldest), the keys before it staying queued: the
  // interactive shell takes the keys typed while it runs, and those typed before it started
  // stay for RUK's next reader. "" when no key is queued there.
  std::string TakeKeyAt(std::size_t position) {
    source_.ReadAvailable(*this);
    if (position >= keys_.size()) return {};
    std::string key = std::move(keys_[position]);
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(position));
    return key;
  }
  // Removes the first key equal to `key` at `position` or later, every other key staying in
  // its order; false when there is none. A command line's program takes only Ctrl+C so.
  bool TakeFirst(std::string_view key, std::size_t position) {
    source_.ReadAvailable(*this);
    if (position >= keys_.size()) return false;
    const auto found =
        std::find(keys_.begin() + static_cast<std::ptrdiff_t>(position), keys_.end(), key);
    if (found == keys_.end()) return false;
    keys_.erase(found);
    return true;
  }
  // How many keys are queued now (after moving in what has arrived).
  std::size_t Queued() {
    source_.ReadAvailable(*this);
    return keys_.size();
  }
  // Blocks until more than `queued` keys are queued or `deadline` passes (none: no
  // deadline). True when the keys are there. Never spins.
  bool WaitForKeys(std::size_t queued, std::optional<TimePoint> deadline) {
    return source_.WaitForKeys(*this, queued, deadline);
  }
  // Drops every queued key, and what has arrived or is not yet a key.
  void DiscardQueued() {
    source_.DiscardArrived();
    keys_.clear();
  }

  // For the command runner, which waits on a child and the keyboard together: the source's
  // descriptors (see KeySource) and the step that moves what has arrived in, never waiting.
  int InputDescriptor() const { return source_.InputDescriptor(); }
  int RedrawDescriptor() const { return source_.RedrawDescriptor(); }
  void ReadAvailable() { source_.ReadAvailable(*this); }

  // The keys queued, oldest first, without moving in what has arrived (for tests).
  const std::deque<std::string>& Keys() const { return keys_; }

 private:
  KeySource& source_;
  std::deque<std::string> keys_;
};

}  // namespace ruk::host
