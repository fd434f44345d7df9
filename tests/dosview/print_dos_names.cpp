// Prints the DOS name of each argument, one a line, then, when RUK_LIST_DIRECTORY names a
// directory, that directory's DOS names in directory order: a second process for the
// tests that check every process computes the same names.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "host/dos_view.h"
#include "host/dosview/directory.h"

int main(int argc, char** argv) try {
  for (int i = 1; i < argc; ++i) std::printf("%s\n", ruk::host::dosview::DosName(argv[i]).c_str());
  if (const char* directory = std::getenv("RUK_LIST_DIRECTORY")) {
    const int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 1;
    const auto entries = ruk::host::dosview::ListDirectory(fd, false);
    close(fd);
    if (!entries) return 1;
    for (const auto& entry : *entries) std::printf("%s\n", entry.dos_name.c_str());
  }
  return 0;
} catch (...) {
  return 1;
}
