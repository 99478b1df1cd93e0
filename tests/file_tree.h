// What a folder holds, for tests that show a refused command left it as it
// was.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace qalix::test {

// Every file below `dir`, by path, with its size and a hash of its bytes, and
// every folder as "<folder>". The database's -shm file is left out: it is
// SQLite's shared index of readers, which every read updates.
inline std::map<std::string, std::string> files_below(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (e.path().filename() == "zuq.db-shm") continue;
    if (!e.is_regular_file()) {
      out[e.path().string()] = "<folder>";
      continue;
    }
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string bytes = ss.str();
    out[e.path().string()] = std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
  }
  return out;
}

}  // namespace qalix::test
