#include "tests/support/host_fakes.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

#include "host/key_queue.h"

namespace ruk::testing {

ScriptedKeys::ScriptedKeys(FakeClock& clock)
    : clock_(clock), typed_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (typed_ < 0) throw std::runtime_error("no eventfd for the scripted keys");
}

ScriptedKeys::~ScriptedKeys() {
  close(typed_);
}

void ScriptedKeys::Type(std::string key) {
  queue_.push_back(std::move(key));
  const std::uint64_t one = 1;
  if (write(typed_, &one, sizeof one) != sizeof one) throw std::runtime_error("eventfd write");
}

void ScriptedKeys::ReadAvailable() {
  std::uint64_t count = 0;
  static_cast<void>(read(typed_, &count, sizeof count));
  ArriveDue();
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

void ScriptedKeys::ArriveDue() {
  while (!pending_.empty() && pending_.front().at && *pending_.front().at <= clock_.Now()) {
    queue_.push_back(pending_.front().key);
    pending_.pop_front();
  }
}

std::string ScriptedKeys::TakeKey() {
  return TakeKeyAt(0);
}

std::string ScriptedKeys::TakeKeyAt(std::size_t position) {
  ArriveDue();
  return host::key_queue::TakeAt(queue_, position);
}

bool ScriptedKeys::TakeFirst(std::string_view key, std::size_t position) {
  ArriveDue();
  return host::key_queue::TakeFirst(queue_, key, position);
}

bool ScriptedKeys::WaitForKeys(std::size_t queued, std::optional<host::TimePoint> deadline) {
  for (;;) {
    if (queue_.size() > queued) return true;
    if (pending_.empty()) {
      if (!deadline) throw std::runtime_error("the key script ran out while the program waits");
      if (clock_.Now() < *deadline) clock_.Set(*deadline);
      return false;
    }
    const Arrival& next = pending_.front();
    if (next.at) {
      if (deadline && *next.at > *deadline) {
        if (clock_.Now() < *deadline) clock_.Set(*deadline);
        return false;
      }
      if (clock_.Now() < *next.at) clock_.Set(*next.at);
    }
    queue_.push_back(next.key);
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
  return cells.RowText(row).substr(static_cast<std::size_t>(column - 1),
                                   static_cast<std::size_t>(length));
}

}  // namespace ruk::testing
