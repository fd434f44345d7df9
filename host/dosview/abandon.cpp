/*
 * Resolves a DOS path to its parent directory and last name and hands both to abandoned_tree,
 * whose mark the other two functions clear or act on.
 */
#include "host/dosview/abandon.h"

#include "host/abandoned_tree.h"
#include "host/dosview/no_follow.h"
#include "host/dosview/paths.h"

namespace ruk::host::dosview {

void RemoveIfEndedBySignal(std::string_view dos_directory) {
  KeepIfEndedBySignal();
  const auto resolved = Resolve(dos_directory);
  // The drive root has no components, hence no parent to name it in; the earlier mark is already
  // gone by now.
  if (!resolved || resolved->host_only || resolved->components.empty()) return;
  Components parent = resolved->components;
  const std::string name = parent.back();
  parent.pop_back();
  Fd fd = OpenDirectoryNoFollow(HostPathOf(parent), true);
  if (fd.Valid()) abandoned_tree::Mark(fd.Release(), name.c_str());
}

void KeepIfEndedBySignal() {
  abandoned_tree::Clear();
}

void RemoveMarkedNow() {
  abandoned_tree::Remove();
}

}  // namespace ruk::host::dosview
