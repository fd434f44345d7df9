/*
 * Runs directory searches from a fixed table of snapshots kept for the whole program. Starting a
 * search lists the directory, keeps the matching entries with the open directory in a slot, and
 * hands out a cursor naming that slot and its generation. Each step checks the cursor against the
 * slot and moves the cursor on, not the snapshot. The table and its use counter are shared without
 * locking, so calls must not overlap.
 */
#include "host/dosview/search.h"

#include <array>
#include <utility>
#include <vector>

#include "host/dosview/directory.h"
#include "host/dosview/no_follow.h"
#include "host/dosview/paths.h"
#include "host/dosview/patterns.h"

namespace ruk::host::dosview {
namespace {

// An ended snapshot stays in use, with its entries, until its slot is taken again.
struct Snapshot {
  bool in_use = false;
  bool ended = false;
  std::uint32_t generation = 0;
  std::uint64_t last_used = 0;
  Fd directory;
  std::vector<Entry> entries;  // the matches, in directory order
};

std::array<Snapshot, kMaxSnapshots>& Table() {
  static std::array<Snapshot, kMaxSnapshots> table;
  return table;
}

// Counts uses, not time: a higher value in last_used means a more recent start or step.
std::uint64_t& Clock() {
  static std::uint64_t clock = 0;
  return clock;
}

// One whose search has ended (so that ended snapshots do not pile up), else a free one,
// else the least recently used.
std::size_t TakeSlot() {
  auto& table = Table();
  // The table's size stands for "none found yet".
  std::size_t ended = table.size();
  std::size_t free = table.size();
  std::size_t oldest = table.size();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Snapshot& s = table[i];
    if (!s.in_use) {
      if (free == table.size()) free = i;
    } else if (s.ended) {
      if (ended == table.size() || s.last_used < table[ended].last_used) ended = i;
    } else if (oldest == table.size() || s.last_used < table[oldest].last_used) {
      oldest = i;
    }
  }
  if (ended != table.size()) return ended;
  if (free != table.size()) return free;
  return oldest;  // every slot holds a live search
}

}  // namespace

bool StartSearch(std::string_view dos_path, std::uint8_t attribute_mask, SearchCursor& cursor,
                 Found& found) {
  const SplitPath split = SplitLast(dos_path);
  if (split.last.empty()) return false;
  const auto resolved = Resolve(split.directory);
  if (!resolved || !resolved->complete) return false;
  const std::string host_directory = HostPathOf(resolved->components);
  Fd directory = OpenDirectoryNoFollow(host_directory, true);
  if (!directory.Valid()) return false;
  auto entries = ListDirectory(directory.Get(), !IsDriveRoot(host_directory));
  if (!entries) return false;

  std::vector<Entry> matches;
  if (HasWildcards(split.last)) {
    for (auto& entry : *entries) {
      if (MatchesPattern(split.last, entry.dos_name)) matches.push_back(std::move(entry));
    }
  } else if (const Entry* entry = FindByDosName(*entries, split.last)) {
    matches.push_back(*entry);
  }
  if (matches.empty()) return false;

  const std::size_t slot = TakeSlot();
  Snapshot& snapshot = Table()[slot];
  snapshot.in_use = true;
  snapshot.ended = false;
  // Cuts off cursors of the slot's previous search: one holding generation 7 no longer fits once
  // this makes it 8.
  ++snapshot.generation;
  snapshot.last_used = ++Clock();
  snapshot.directory = std::move(directory);
  snapshot.entries = std::move(matches);

  cursor.slot = static_cast<std::uint16_t>(slot);
  cursor.generation = snapshot.generation;
  cursor.position = 0;
  cursor.attribute_mask = attribute_mask;
  // Attributes are first looked at here, so a search whose matches are all excluded returns false
  // and leaves its slot ended, ready for reuse.
  return ContinueSearch(cursor, found);
}

bool ContinueSearch(SearchCursor& cursor, Found& found) {
  // A cursor that never started a search has slot 0xFFFF and stops here, before the table is
  // indexed.
  if (cursor.slot >= kMaxSnapshots) return false;
  Snapshot& snapshot = Table()[cursor.slot];
  if (!snapshot.in_use || snapshot.generation != cursor.generation) return false;
  snapshot.last_used = ++Clock();
  const std::uint8_t excluded =
      static_cast<std::uint8_t>((kHidden | kSystem | kDirectory) & ~cursor.attribute_mask);
  while (cursor.position < snapshot.entries.size()) {
    // The position moves on before the entry is checked, so skipped entries are not looked at
    // again.
    const Entry& entry = snapshot.entries[cursor.position++];
    const auto info = StatEntry(snapshot.directory.Get(), entry.host_name);
    if (!info || (info->attribute & excluded) != 0) continue;  // gone, or not asked for
    found.info = *info;
    found.dos_name = entry.dos_name;
    return true;
  }
  snapshot.ended = true;
  return false;
}

std::size_t HeldSnapshots() {
  std::size_t held = 0;
  for (const auto& snapshot : Table()) {
    if (snapshot.in_use) ++held;
  }
  return held;
}

}  // namespace ruk::host::dosview
