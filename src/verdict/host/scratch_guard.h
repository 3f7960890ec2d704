// The one registry of what the verdict removes when SIGINT, SIGTERM or
// SIGHUP ends it in the middle of a call: the workers' scratch folders and
// the files held with them (POSIX hosts; on Windows the calls do nothing).
#ifndef XSLVALIDATE_VERDICT_HOST_SCRATCH_GUARD_H_
#define XSLVALIDATE_VERDICT_HOST_SCRATCH_GUARD_H_

#include <string_view>

// Notes where this process makes its scratch folders (scratchPlace,
// host_files.h), for removeScratchForSignal. Call once, at the start,
// before the program installs its handler.
void prepareScratchCleanup();

// For the program's handler of a signal that is ending it (SIGINT,
// SIGTERM, SIGHUP): empties and removes every held folder and every
// scratch folder of this process (also one made a moment before it was
// held), and makes endingBySignal true; no atomic write (host_files.h)
// names a file after it, and one naming its file is waited for first.
// Async-signal-safe; installs nothing.
void removeScratchForSignal();

// Holds `folder` (a scratch folder holding files only, or a single file)
// for removal on one of those signals. Returns a slot for releaseScratchFolder, or -1
// when it cannot be held.
int holdScratchFolder(std::u16string_view folder);

// Releases `slot`; -1 is ignored. Call it before removing the folder.
void releaseScratchFolder(int slot);

// True once one of those signals is ending the process: the handler has
// removed what was held then, and other threads may still run a while
// (the engine's clean-up waits for the engine server), so a thread that
// holds a new file checks this after holding it and, when true, removes
// the file itself and goes no further. Always false on Windows.
bool endingBySignal();

#endif  // XSLVALIDATE_VERDICT_HOST_SCRATCH_GUARD_H_
