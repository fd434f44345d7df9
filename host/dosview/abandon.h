#pragma once

#include <string_view>

// The scan's work directory, removed with all it holds should the program be ended by a
// signal before the pass is done with it.
namespace ruk::host::dosview {

// Marks the directory at `dos_directory` (there now or made soon); a second call moves
// the mark.
void RemoveIfEndedBySignal(std::string_view dos_directory);
// Takes the mark away.
void KeepIfEndedBySignal();
// Removes the marked directory now, as a signal's way out would, and takes the mark away.
void RemoveMarkedNow();

}  // namespace ruk::host::dosview
