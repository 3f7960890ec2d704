// File identity, scratch folder and file opening on Windows, through the
// wide-character calls.
#include "verdict/host/host_files.h"

#include <windows.h>

#include <io.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Reinterprets the UTF-16 units as wchar_t without converting them, which holds because wchar_t is
// 16-bit on Windows.
std::wstring wide(std::u16string_view text) {
  return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

}  // namespace

FileIdentity fileIdentity(std::u16string_view path) {
  FileIdentity identity;
  // Opening for no access at all reads the file's attributes without
  // getting in the way of anyone else; backup semantics admits folders.
  HANDLE file = CreateFileW(wide(path).c_str(), 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                            nullptr);
  // A path that cannot be opened leaves identity as built, so exists stays false.
  if (file == INVALID_HANDLE_VALUE)
    return identity;
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileInformationByHandle(file, &information)) {
    identity.exists = true;
    identity.device = information.dwVolumeSerialNumber;
    // Joins the two 32-bit halves, e.g. high 1 and low 2 give 0x100000002; volume serial plus
    // index pick out one file, as device and inode do on POSIX.
    identity.index = (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) |
                     information.nFileIndexLow;
    identity.size = (static_cast<unsigned long long>(information.nFileSizeHigh) << 32) |
                    information.nFileSizeLow;
    // Kept in FILETIME's 100-nanosecond units, not nanoseconds; writtenSince only compares it for
    // equality, and changed is never set here.
    identity.modified = static_cast<long long>(
        (static_cast<unsigned long long>(information.ftLastWriteTime.dwHighDateTime) << 32) |
        information.ftLastWriteTime.dwLowDateTime);
  }
  // Closed on both paths, including when reading the information failed and exists stayed false.
  CloseHandle(file);
  return identity;
}

std::u16string keptStylesheet(std::string_view, std::string_view) {
  // Each call is a process of its own with nothing kept between calls.
  return std::u16string();
}

namespace {

// The user's folder for temporary files, ending in a separator; empty
// text when Windows gives none.
std::wstring temporaryBase() {
  wchar_t base[MAX_PATH + 1];
  // GetTempPathW returns the length without the terminator when it fits, or the size it needs when
  // it does not, so a length above MAX_PATH means the path did not fit.
  DWORD length = GetTempPathW(MAX_PATH + 1, base);
  if (length == 0 || length > MAX_PATH)
    return std::wstring();
  std::wstring prefix(base, length);
  // Ends the prefix in a separator, so callers append a name directly.
  if (prefix.back() != L'\\' && prefix.back() != L'/')
    prefix += L'\\';
  return prefix;
}

}  // namespace

std::u16string makeScratchFolder() {
  std::wstring prefix = temporaryBase();
  if (prefix.empty())
    return std::u16string();
  // E.g. process 4120 gives "...\xslvalidate-verdict-4120-"; the tick count is appended below, the
  // same form that sweepStaleScratch parses.
  prefix += L"xslvalidate-verdict-" + std::to_wstring(GetCurrentProcessId()) + L"-";
  // The folder under the user's own temporary folder inherits its access
  // rights; CreateDirectoryW fails when the name is taken, so the folder
  // is new.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    // Each attempt adds one to the tick count, e.g. 987654, then 987655; after 100 taken names the
    // call gives up with empty text.
    std::wstring folder = prefix + std::to_wstring(GetTickCount() + attempt);
    if (CreateDirectoryW(folder.c_str(), nullptr))
      return std::u16string(reinterpret_cast<const char16_t*>(folder.data()),
                            folder.size());
  }
  return std::u16string();
}

ScratchPlace scratchPlace() {
  // Value-initialised: this host fills in neither a folder nor a name prefix.
  return ScratchPlace{};
}

void sweepStaleScratch() {
  // "xslvalidate-verdict-<pid>-<n>" of a process that is gone: a call
  // ended by Ctrl-C or killed, which removes nothing on Windows. A process
  // that runs under that id now keeps the folder: reused ids only delay.
  const std::wstring base = temporaryBase();
  if (base.empty())
    return;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((base + L"xslvalidate-verdict-*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE)
    return;
  std::vector<std::wstring> stale;
  do {
    const std::wstring name = found.cFileName;
    // Length of the fixed prefix, 20; the digits of the process id start here.
    const size_t start = std::wstring(L"xslvalidate-verdict-").size();
    size_t end = start;
    while (end < name.size() && name[end] >= L'0' && name[end] <= L'9')
      ++end;
    // Keeps only real folders, not reparse points. It needs one to nine digits, so stoul fits a
    // DWORD, then "-" and at least one more character, e.g. "xslvalidate-verdict-4120-987654" has
    // digits 20..23 and "-" at 24.
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || end == start ||
        end - start > 9 || end + 1 >= name.size() || name[end] != L'-')
      continue;
    const DWORD pid = static_cast<DWORD>(std::stoul(name.substr(start, end - start)));
    if (pid == GetCurrentProcessId())
      continue;
    // Opening succeeds for any live process, which keeps its folder.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process) {
      CloseHandle(process);
      continue;
    }
    // Other failures, such as a process the caller may not open, also keep the folder; only a pid
    // with no process is swept.
    if (GetLastError() == ERROR_INVALID_PARAMETER)  // no such process
      stale.push_back(base + name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // Removal waits until the search handle is closed, so the listing is not changed while it is
  // read; errors are ignored.
  for (const std::wstring& folder : stale) {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(folder), ignored);
  }
}

void removeScratchFolder(std::u16string_view folder) {
  std::error_code ignored;
  // Errors are ignored, so a folder that is already gone is no failure.
  std::filesystem::remove_all(std::filesystem::path(wide(folder)), ignored);
}

std::u16string inFolder(std::u16string_view folder, std::u16string_view name) {
  // Uses the Windows separator; the POSIX host uses "/".
  return std::u16string(folder) + u"\\" + std::u16string(name);
}

void removeFile(std::u16string_view path) {
  DeleteFileW(wide(path).c_str());
}

std::FILE* openFile(std::u16string_view path, const char* mode) {
  // Widens the mode one char at a time, e.g. "wb" becomes L"wb"; the modes are ASCII.
  std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(wide(path).c_str(), wideMode.c_str());
}

std::filesystem::path fsPath(std::u16string_view path) {
  return std::filesystem::path(wide(path));
}

std::u16string fromFsPath(const std::filesystem::path& path) {
  const std::wstring& text = path.native();
  // Copies the native wide text back unchanged, the reverse of fsPath.
  return std::u16string(reinterpret_cast<const char16_t*>(text.data()), text.size());
}

bool makeFolders(std::u16string_view folder) {
  std::error_code error;
  // The error is ignored; success is judged by a folder being there afterwards, so one that
  // already existed counts.
  std::filesystem::create_directories(fsPath(folder), error);
  return std::filesystem::is_directory(fsPath(folder), error);
}

std::u16string makePrivateFileBeside(std::u16string_view path, std::string* reason) {
  // "." + the file name + ".verdict-<pid>-<n>" in the same folder.
  const std::filesystem::path target(wide(path));
  const std::wstring folder = target.parent_path().native();
  // The file name is cut to 200 characters, keeping the private name within common length limits.
  const std::wstring prefix = (folder.empty() ? std::wstring() : folder + L"\\") + L"." +
                              target.filename().native().substr(0, 200) + L".verdict-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-";
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::wstring name = prefix + std::to_wstring(GetTickCount() + attempt);
    // CREATE_NEW fails when the name is taken, so the file returned is always new; it is closed
    // empty, and the caller receives only its path.
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return std::u16string(reinterpret_cast<const char16_t*>(name.data()), name.size());
    }
    // Any failure other than a taken name ends the search with the error code as reason.
    if (GetLastError() != ERROR_FILE_EXISTS) {
      *reason = "Windows error " + std::to_string(GetLastError());
      return std::u16string();
    }
  }
  *reason = "no free name";
  return std::u16string();
}

bool isReadOnlyFile(std::u16string_view path) {
  const DWORD attributes = GetFileAttributesW(wide(path).c_str());
  // True only for an existing non-folder with the read-only attribute; a missing path gives false.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         (attributes & FILE_ATTRIBUTE_READONLY);
}

std::string renameFile(std::u16string_view from, std::u16string_view to) {
  // Replaces an existing target; empty text means success.
  if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING))
    return std::string();
  return "Windows error " + std::to_string(GetLastError());
}

// Windows writes have no signal handler to wait for, so nothing is counted or closed.
void closeAtomicWritesForSignal() {}

bool writeFileAtomically(std::u16string_view path, std::string_view content) {
  // A name of this process's own beside the target; Windows has no
  // handler to remove it on Ctrl-C, so the window is kept to the write.
  std::wstring target = wide(path);
  // Process and thread id in the name keep two concurrent writers of the same target apart;
  // CREATE_ALWAYS truncates any leftover of that name.
  std::wstring temporary = target + L".part" + std::to_wstring(GetCurrentProcessId()) +
                           L"-" + std::to_wstring(GetCurrentThreadId());
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  bool written = true;
  for (size_t done = 0; written && done < content.size();) {
    DWORD n = 0;
    // WriteFile takes a DWORD length, so chunks are capped at 1 GiB: 3 GiB of content goes in
    // three writes; a write of zero bytes ends the loop as failure.
    const DWORD chunk = static_cast<DWORD>(
        std::min<size_t>(content.size() - done, 1u << 30));
    written = WriteFile(file, content.data() + done, chunk, &n, nullptr) && n > 0;
    done += n;
  }
  // Closed before the move; a failure to close counts as a failed write.
  written = CloseHandle(file) && written;
  written = written && MoveFileExW(temporary.c_str(), target.c_str(),
                                   MOVEFILE_REPLACE_EXISTING) != 0;
  // Any failure deletes the part file, and the target keeps its old content.
  if (!written)
    DeleteFileW(temporary.c_str());
  return written;
}

bool stderrIsTerminal() {
  return _isatty(_fileno(stderr)) != 0;
}

FileIdentity standardInputFile() {
  FileIdentity identity;
  HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  BY_HANDLE_FILE_INFORMATION information;
  // Only a disk file counts; a pipe or console leaves exists false.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handle, &information))
    return identity;
  identity.exists = true;
  identity.device = information.dwVolumeSerialNumber;
  // Only device and index are set here; size and times stay as identity was built.
  identity.index = (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) |
                   information.nFileIndexLow;
  return identity;
}

StandardInput standardInput() {
  HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
    return StandardInput::kNothing;
  switch (GetFileType(handle)) {
    // A pipe or disk file can be read as data.
    case FILE_TYPE_PIPE:
    case FILE_TYPE_DISK:
      return StandardInput::kData;
    case FILE_TYPE_CHAR: {
      // A console, or a device such as NUL.
      DWORD mode = 0;
      // Only a console has a console mode, which tells it apart from devices such as NUL.
      return GetConsoleMode(handle, &mode) ? StandardInput::kTerminal : StandardInput::kNothing;
    }
    default:
      return StandardInput::kNothing;
  }
}

std::u16string engineMessagesFile(std::u16string_view) {
  // Empty text: this host names no file for the engine's messages.
  return std::u16string();
}

unsigned processorCount() {
  const DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  // A failing call returns 0, which becomes 1, so callers always get at least one processor.
  return count > 0 ? count : 1;
}
