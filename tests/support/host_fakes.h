#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "cells/cell_buffer.h"
#include "errors/errors.h"
#include "host/clock.h"
#include "host/display.h"
#include "host/key_queue.h"
#include "host/key_source.h"

// Fakes of the host interfaces, free of any screen code, so the host layer's tests link them
// without the console.
namespace ruk::testing {

class FakeClock : public host::Clock {
 public:
  host::TimePoint Now() const override { return now_; }
  void Set(host::TimePoint now) { now_ = now; }
  void Advance(std::chrono::nanoseconds by) { now_ += by; }
  // Time since the fake clock's start.
  std::chrono::nanoseconds Elapsed() const { return now_ - host::TimePoint{}; }

 private:
  host::TimePoint now_{};
};

// Keys typed by a script, feeding the console's queue. Type() queues a key at once
// (type-ahead); Script() keys arrive one at a time whenever the program waits; TypeAt()
// keys arrive when the fake clock reaches that time. Waiting advances the fake clock
// instead of sleeping. A wait without deadline when the script has no key left throws, so
// a test never hangs. Its descriptor becomes readable when Type() queues a key, as a
// terminal's does when a key is typed, so that a running child's session takes it.
class ScriptedKeys : public host::KeySource {
 public:
  explicit ScriptedKeys(FakeClock& clock);
  ~ScriptedKeys() override;
  ScriptedKeys(const ScriptedKeys&) = delete;
  ScriptedKeys& operator=(const ScriptedKeys&) = delete;

  void Type(std::string key);
  void Script(std::initializer_list<std::string> keys);
  void Script(const std::vector<std::string>& keys);
  void TypeAt(std::chrono::nanoseconds since_start, std::string key);
  // Each character of `text` as one key, arriving when waited for.
  void ScriptText(std::string_view text);
  std::size_t Pending() const { return pending_.size(); }

  int InputDescriptor() const override { return typed_; }
  int RedrawDescriptor() const override { return -1; }
  void ReadAvailable(host::KeyQueue& keys) override;
  bool WaitForKeys(host::KeyQueue& keys, std::size_t queued,
                   std::optional<host::TimePoint> deadline) override;
  void DiscardArrived() override { typed_keys_.clear(); }

 private:
  // Typed keys, then timed keys whose time has come, are in the buffer even without a wait.
  void ArriveDue(host::KeyQueue& keys);
  struct Arrival {
    std::optional<host::TimePoint> at;  // none: at the next wait
    std::string key;
  };
  FakeClock& clock_;
  int typed_;                           // an eventfd, readable while a typed key is unnoticed
  std::deque<std::string> typed_keys_;  // typed, not yet in the queue
  std::deque<Arrival> pending_;
};

// Counts what the console shows; keeps the last picture presented.
class RecordingDisplay : public host::Display {
 public:
  explicit RecordingDisplay(const FakeClock& clock) : clock_(clock) {}
  void Present(const cells::CellBuffer& cells, const host::CursorShape& cursor) override;
  void MaybePresent(const cells::CellBuffer&, const host::CursorShape&) override {}
  void Bell() override { bells.push_back(clock_.Elapsed()); }

  int presents = 0;
  cells::CellBuffer last;
  host::CursorShape last_cursor;
  std::vector<std::chrono::nanoseconds> bells;  // when each bell rang
  std::vector<host::CursorShape> cursors;       // the cursor of every showing, in order

 private:
  const FakeClock& clock_;
};

// Records raised errors and lets the caller go on (the general trap's answer).
class ErrorRecorder {
 public:
  ErrorRecorder();
  ~ErrorRecorder();
  ErrorRecorder(const ErrorRecorder&) = delete;
  ErrorRecorder& operator=(const ErrorRecorder&) = delete;
  std::vector<errors::Failure> failures;
  std::vector<int> Numbers() const;
};

// A row's text with trailing blanks removed.
std::string TrimmedRow(const cells::CellBuffer& cells, int row);
// Characters of columns first..first+length-1 of a row.
std::string RowPart(const cells::CellBuffer& cells, int row, int column, int length);

}  // namespace ruk::testing
