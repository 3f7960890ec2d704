/*
 * Host-independent helpers built on the per-host functions. writtenSince compares two FileIdentity
 * snapshots. The writing helpers go through openFile and removeFile, and placeStylesheet tries
 * keptStylesheet before writing into the scratch folder. The reading helpers use plain stdio, so
 * they work the same on every host.
 */
#include "verdict/host/host_files.h"

#include <cerrno>
#include <cstring>

bool writtenSince(const FileIdentity& before, const FileIdentity& after) {
  // A file that is gone afterwards was not written, even if it existed before.
  if (!after.exists)
    return false;
  // Any difference counts, e.g. same size but a new index after a rename over it gives true.
  return !before.exists || before.device != after.device ||
         before.index != after.index || before.size != after.size ||
         before.changed != after.changed || before.modified != after.modified;
}

std::string writeWholeFile(std::u16string_view path, std::string_view bytes) {
  // Cleared so a stale errno is never reported; EIO stands in when openFile fails without setting
  // it.
  errno = 0;
  std::FILE* file = openFile(path, "wb");
  if (!file)
    return std::strerror(errno != 0 ? errno : EIO);
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  written = std::fflush(file) == 0 && written;
  // Taken before fclose, which can change errno.
  int error = errno;
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written)
    return std::string();
  // A partly written file is removed, so no truncated copy is left.
  removeFile(path);
  return std::strerror(error != 0 ? error : EIO);
}

std::string placeStylesheet(std::u16string_view scratch, std::u16string_view name,
                            std::string_view stem, std::string_view bytes,
                            std::u16string* path) {
  *path = keptStylesheet(stem, bytes);
  if (!path->empty())
    return std::string();
  *path = inFolder(scratch, name);
  return writeWholeFile(*path, bytes);
}

bool readWholeFile(std::u16string_view path, std::string* bytes) {
  std::FILE* in = openFile(path, "rb");
  if (!in)
    return false;
  char block[1 << 16];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, in)) > 0)
    bytes->append(block, got);
  const bool ok = !std::ferror(in);
  std::fclose(in);
  return ok;
}

bool readLine(std::FILE* file, std::string* line) {
  line->clear();
  int c;
  while ((c = std::getc(file)) != EOF) {
    if (c == '\n')
      break;
    *line += static_cast<char>(c);
  }
  // False only at end of file with nothing read, so a last line without a newline is still
  // returned.
  if (c == EOF && line->empty())
    return false;
  // Removes one trailing carriage return, e.g. "ab\r\n" gives "ab".
  if (!line->empty() && line->back() == '\r')
    line->pop_back();
  return true;
}

std::u16string asciiLowered(std::u16string text) {
  // Only A to Z change; other letters, such as accented ones, stay as they are.
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z')
      c = static_cast<char16_t>(c - u'A' + u'a');
  return text;
}
