/*
 * Stands in for the clock, keyboard, display and error dispatcher so that waits finish at once in
 * fake time. Typed keys pass through a list and an eventfd, scripted ones through a second list,
 * and both end in the caller's queue. A wait hands over scripted keys one by one, moving the
 * shared clock forward to a key's time or to the deadline.
 */
#include "tests/support/host_fakes.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <utility>

namespace ruk::testing {

ScriptedKeys::ScriptedKeys(FakeClock& clock)
    : clock_(clock), typed_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (typed_ < 0) throw std::runtime_error("no eventfd for the scripted keys");
}

ScriptedKeys::~ScriptedKeys() {
  close(typed_);
}

void ScriptedKeys::Type(std::string key) {
  typed_keys_.push_back(std::move(key));
  const std::uint64_t one = 1;
  if (write(typed_, &one, sizeof one) != sizeof one) throw std::runtime_error("eventfd write");
}

void ScriptedKeys::ReadAvailable(host::KeyQueue& keys) {
  std::uint64_t count = 0;
  // One read resets the counter however many keys were typed; with none it fails at once, the
  // descriptor being non-blocking, and the result is ignored.
  static_cast<void>(read(typed_, &count, sizeof count));
  ArriveDue(keys);
}

void ScriptedKeys::Script(std::initializer_list<std::string> keys) {
  for (const auto& key : keys) pending_.push_back({std::nullopt, key});
}

void ScriptedKeys::Script(const std::vector<std::string>& keys) {
  for (const auto& key : keys) pending_.push_back({std::nullopt, key});
}

void ScriptedKeys::ScriptText(std::string_view text) {
  for (char c : text) pending_.push_back({std::nullopt, std::string(1, c)});
}

void ScriptedKeys::TypeAt(std::chrono::nanoseconds since_start, std::string key) {
  pending_.push_back({host::TimePoint{} + since_start, std::move(key)});
}

void ScriptedKeys::ArriveDue(host::KeyQueue& keys) {
  for (std::string& key : typed_keys_) keys.Push(std::move(key));
  typed_keys_.clear();
  // Stops at the first key that is untimed or not yet due, so later keys cannot overtake it.
  while (!pending_.empty() && pending_.front().at && *pending_.front().at <= clock_.Now()) {
    keys.Push(pending_.front().key);
    pending_.pop_front();
  }
}

bool ScriptedKeys::WaitForKeys(host::KeyQueue& keys, std::size_t queued,
                               std::optional<host::TimePoint> deadline) {
  ArriveDue(keys);
  for (;;) {
    if (keys.Size() > queued) return true;
    if (pending_.empty()) {
      if (!deadline) throw std::runtime_error("the key script ran out while the program waits");
      if (clock_.Now() < *deadline) clock_.Set(*deadline);
      return false;
    }
    const Arrival& next = pending_.front();
    if (next.at) {
      // With a key at 50 ms and a deadline of 30 ms, the clock stops at 30 and the key stays
      // pending; a key exactly at the deadline still arrives.
      if (deadline && *next.at > *deadline) {
        if (clock_.Now() < *deadline) clock_.Set(*deadline);
        return false;
      }
      if (clock_.Now() < *next.at) clock_.Set(*next.at);
    }
    keys.Push(next.key);
    pending_.pop_front();
  }
}

void RecordingDisplay::Present(const cells::CellBuffer& cells, const host::CursorShape& cursor) {
  ++presents;
  last = cells;
  last_cursor = cursor;
  cursors.push_back(cursor);
}

ErrorRecorder::ErrorRecorder() {
  // The lambda keeps this object's address, so the destructor has to unhook it.
  errors::SetDispatcher([this](const errors::Failure& failure) {
    failures.push_back(failure);
    return errors::Resume::kContinue;
  });
}

ErrorRecorder::~ErrorRecorder() {
  errors::SetDispatcher(nullptr);
}

std::vector<int> ErrorRecorder::Numbers() const {
  std::vector<int> numbers;
  for (const auto& failure : failures) numbers.push_back(failure.number);
  return numbers;
}

std::string TrimmedRow(const cells::CellBuffer& cells, int row) {
  std::string text = cells.RowText(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string RowPart(const cells::CellBuffer& cells, int row, int column, int length) {
  // Columns count from 1, so column 1 is offset 0; a length past the row's end is cut short.
  return cells.RowText(row).substr(static_cast<std::size_t>(column - 1),
                                   static_cast<std::size_t>(length));
}

}  // namespace ruk::testing
