// Where the programs keep files on POSIX hosts, decided here and nowhere
// else: the temporary folder of one call, and the user's private folder,
// which every call, the engine server's socket and a failing JVM's crash
// report share.
#ifndef XSLVALIDATE_HOST_FOLDERS_H_
#define XSLVALIDATE_HOST_FOLDERS_H_

#include <sys/types.h>

#include <optional>
#include <string>

// The folder for a call's temporary files: $TMPDIR when it is set and not
// empty, else /tmp. Never fails.
std::string temporaryFolder();

// The private folder's name: "<xdgRuntimeDir>/xslvalidate" when
// xdgRuntimeDir is an absolute path, else "/tmp/xslvalidate-<uid>". Never
// fails.
std::string privateFolderName(const char* xdgRuntimeDir, uid_t uid);

// The private folder when it is there (not followed if a link), a
// directory owned by `uid` and closed to group and others; nullopt
// otherwise. Makes nothing.
std::optional<std::string> existingPrivateFolder(const char* xdgRuntimeDir, uid_t uid);

// The private folder as existingPrivateFolder gives it, made (mode 0700)
// when missing.
std::optional<std::string> privateFolder(const char* xdgRuntimeDir, uid_t uid);

// "<private folder>/<name>", made (mode 0700) when missing, when both are
// directories of `uid`'s closed to group and others; nullopt otherwise.
std::optional<std::string> privateSubfolder(const char* xdgRuntimeDir, uid_t uid,
                                            const std::string& name);

#endif  // XSLVALIDATE_HOST_FOLDERS_H_
