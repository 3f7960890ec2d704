// A fresh folder of the session tests' own, removed with it.
#ifndef XSLVALIDATE_ENGINESESSION_SESSION_TEST_SUPPORT_H_
#define XSLVALIDATE_ENGINESESSION_SESSION_TEST_SUPPORT_H_

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

struct TestFolder {
  std::filesystem::path path;
  TestFolder() {
    std::string name = (std::filesystem::temp_directory_path() / "enginesession-XXXXXX").string();
    path = mkdtemp(name.data());
  }
  ~TestFolder() { std::filesystem::remove_all(path); }
  std::u16string at(const char* name) const { return (path / name).u16string(); }
};

// The option of `options` that begins with `prefix`, without it; empty when none does.
inline std::string optionAfter(const std::vector<std::string>& options, const std::string& prefix) {
  for (const std::string& option : options)
    if (option.rfind(prefix, 0) == 0)
      return option.substr(prefix.size());
  return std::string();
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

#endif  // XSLVALIDATE_ENGINESESSION_SESSION_TEST_SUPPORT_H_
