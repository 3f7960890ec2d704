/*
 * Places the engine server's Unix socket and names its build. Sockets are bound or connected
 * through an address under /proc/self/fd that names the socket relative to an opened descriptor of
 * its folder, so only the file name counts against the sun_path limit. isOwnSocket uses lstat, so
 * a link to a socket is refused. buildIdentity chains a 64-bit FNV-1a hash over two files into 16
 * hex digits.
 */
#include "socket_place.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host/folders.h"

std::optional<std::string> serverDirectory(const char* xdgRuntimeDir, uid_t uid) {
  return privateFolder(xdgRuntimeDir, uid);
}

namespace {

// Binds or connects `fd` (`bind`) to `path` through its folder's descriptor.
int atFolder(int fd, const std::string& path, bool bind) {
  const std::size_t slash = path.rfind('/');
  // A name without a slash is taken in the current folder, and "/x" keeps "/" as its folder rather
  // than an empty one.
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0                ? "/"
                                                         : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const int folderFd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return errno;
  const std::string shortName = "/proc/self/fd/" + std::to_string(folderFd) + "/" + name;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Stays the result when the /proc path and name, plus its terminating NUL, do not fit in
  // sun_path.
  int error = ENAMETOOLONG;
  if (shortName.size() < sizeof address.sun_path) {
    std::memcpy(address.sun_path, shortName.c_str(), shortName.size() + 1);
    const auto* at = reinterpret_cast<const sockaddr*>(&address);
    const int done = bind ? ::bind(fd, at, sizeof address) : ::connect(fd, at, sizeof address);
    error = done == 0 ? 0 : errno;
  }
  close(folderFd);
  return error;
}

}  // namespace

int bindSocketAt(int fd, const std::string& path) { return atFolder(fd, path, true); }

int connectSocketAt(int fd, const std::string& path) { return atFolder(fd, path, false); }

bool isOwnSocket(const std::string& path, uid_t uid) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_uid == uid;
}

namespace {

// FNV-1a, 64 bits, over the bytes of `path` continuing from `hash`.
bool hashFile(const std::string& path, std::uint64_t* hash) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[1 << 16];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      *hash ^= static_cast<unsigned char>(buffer[i]);
      *hash *= 0x100000001b3ULL;
    }
  }
  close(fd);
  // The loop stops at 0 on end of file or at -1 on a read error, and only 0 counts as success.
  return got == 0;
}

}  // namespace

std::optional<std::string> buildIdentity(const std::string& firstPath,
                                         const std::string& secondPath) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  // The second file continues the first file's hash, so swapping the two paths changes the
  // identity.
  if (!hashFile(firstPath, &hash) || !hashFile(secondPath, &hash)) return std::nullopt;
  char hex[17];
  // Zero-padded to 16 digits: a hash of 0xab gives "00000000000000ab".
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(hex);
}
