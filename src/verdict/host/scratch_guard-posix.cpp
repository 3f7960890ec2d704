#include "verdict/host/scratch_guard.h"

#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "host/held_paths.h"
#include "host/utf8.h"
#include "verdict/host/host_files.h"

namespace {

// One scratch folder per worker (a batch never has more than 64), the
// configuration's folder, and the report each worker is writing.
constexpr int kSlots = 160;

// Fixed storage: the handler touches nothing allocated or locked.
HeldPaths<kSlots> heldFolders;


// Calls `visit(fd, name)` for each entry of the open folder `fd` but "."
// and "..", reading it with system calls only, as a signal handler may.
template <typename Visit>
void forEachEntry(int fd, Visit visit) {
  alignas(8) char buffer[4096];
  for (;;) {
    const long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (got <= 0)
      return;
    for (long at = 0; at < got;) {
      // struct linux_dirent64: inode, offset, record length, type, name.
      unsigned short length;
      memcpy(&length, buffer + at + 16, sizeof length);
      const char* name = buffer + at + 19;
      if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0)
        visit(fd, name);
      at += length;
    }
  }
}

// How deep removeEntry goes below a held folder: a call's scratch folder
// holds one level of folders (a configuration's, a worker's) and files.
constexpr int kRemoveDepth = 3;

// Removes the entry `name` of the open folder `folder`: a file, or a
// folder emptied first down to `depth` levels, with system calls only, as
// a signal handler may.
void removeEntry(int folder, const char* name, int depth) {
  if (unlinkat(folder, name, 0) == 0)
    return;
  if (depth > 0) {
    const int fd = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      forEachEntry(fd, [depth](int inner, const char* entry) {
        removeEntry(inner, entry, depth - 1);
      });
      close(fd);
    }
  }
  unlinkat(folder, name, AT_REMOVEDIR);
}

// Removes the file `path`, or empties the folder `path` (its files and
// folders) and removes it.
void removeFolder(const char* path) {
  removeEntry(AT_FDCWD, path, kRemoveDepth);
}

// Set before the handler removes what is held; lock-free, so the handler
// may set it.
std::atomic<bool> ending{false};

// Where this process makes its scratch folders and how their names start,
// copied at the start (prepareScratchCleanup): the handler removes every
// such folder, held or not yet (one made a moment before its hold).
char scratchFolder[PATH_MAX];
char scratchPrefix[NAME_MAX + 1];

void removeOwnScratchFolders() {
  const int fd = open(scratchFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  forEachEntry(fd, [](int, const char* name) {
    const size_t prefixLength = strlen(scratchPrefix);
    const size_t folderLength = strlen(scratchFolder);
    const size_t nameLength = strlen(name);
    char path[PATH_MAX];
    if (prefixLength > 0 && strncmp(name, scratchPrefix, prefixLength) == 0 &&
        folderLength + 1 + nameLength < sizeof path) {
      memcpy(path, scratchFolder, folderLength);
      path[folderLength] = '/';
      memcpy(path + folderLength + 1, name, nameLength + 1);
      removeFolder(path);
    }
  });
  close(fd);
}

}  // namespace

void prepareScratchCleanup() {
  const ScratchPlace place = scratchPlace();
  if (place.folder.size() < sizeof scratchFolder &&
      place.namePrefix.size() < sizeof scratchPrefix) {
    memcpy(scratchFolder, place.folder.c_str(), place.folder.size() + 1);
    memcpy(scratchPrefix, place.namePrefix.c_str(), place.namePrefix.size() + 1);
  }
}

void removeScratchForSignal() {
  ending.store(true);
  closeAtomicWritesForSignal();
  heldFolders.forEachHeld(removeFolder);
  removeOwnScratchFolders();
}

int holdScratchFolder(std::u16string_view folder) {
  return heldFolders.hold(toUtf8(folder)->c_str());
}

void releaseScratchFolder(int slot) {
  heldFolders.release(slot);
}

bool endingBySignal() {
  return ending.load();
}
