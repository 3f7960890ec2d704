/*
 * Finds where programs keep files on POSIX hosts, a per-call temporary folder and a per-user
 * private folder. privateFolder and privateSubfolder first try mkdir with mode 0700, treating an
 * already existing folder as no error. They then accept the path only through ownClosedFolder, so
 * a folder that is a link, has another owner or is open to others gives nullopt and is never
 * changed.
 */
#include "host/folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace {

// `folder` when it is a directory (a link is not followed) owned by `uid`
// and closed to group and others.
std::optional<std::string> ownClosedFolder(const std::string& folder, uid_t uid) {
  struct stat status;
  if (lstat(folder.c_str(), &status) != 0) return std::nullopt;
  // The mask 077 covers every group and other bit, so a folder of mode 0750 or 0701 is refused.
  if (!S_ISDIR(status.st_mode) || status.st_uid != uid || (status.st_mode & 077) != 0) {
    return std::nullopt;
  }
  return folder;
}

}  // namespace

std::string temporaryFolder() {
  const char* base = std::getenv("TMPDIR");
  // A TMPDIR set to the empty string falls back to /tmp as if unset.
  return base && *base ? std::string(base) : std::string("/tmp");
}

std::string privateFolderName(const char* xdgRuntimeDir, uid_t uid) {
  // A relative or null runtime folder falls back, so uid 1000 gives "/tmp/xslvalidate-1000".
  if (xdgRuntimeDir && xdgRuntimeDir[0] == '/') return std::string(xdgRuntimeDir) + "/xslvalidate";
  return "/tmp/xslvalidate-" + std::to_string(uid);
}

std::optional<std::string> existingPrivateFolder(const char* xdgRuntimeDir, uid_t uid) {
  return ownClosedFolder(privateFolderName(xdgRuntimeDir, uid), uid);
}

std::optional<std::string> privateFolder(const char* xdgRuntimeDir, uid_t uid) {
  const std::string folder = privateFolderName(xdgRuntimeDir, uid);
  // EEXIST is let through because the check that follows decides whether the existing folder is
  // acceptable.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  return existingPrivateFolder(xdgRuntimeDir, uid);
}

std::optional<std::string> privateSubfolder(const char* xdgRuntimeDir, uid_t uid,
                                            const std::string& name) {
  const auto parent = privateFolder(xdgRuntimeDir, uid);
  if (!parent) return std::nullopt;
  const std::string folder = *parent + "/" + name;
  // The parent has already passed the ownership and mode check before the subfolder is made in it.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  return ownClosedFolder(folder, uid);
}
