// Files compiled into the program (the schema scripts, the industry
// profiles, the front end). Each table ends with an entry whose name is null.
#pragma once

#include <cstddef>
#include <string_view>

namespace qalix {

struct EmbeddedFile {
  const char* name;  // path relative to its folder, "/" separated
  const unsigned char* data;
  std::size_t size;

  std::string_view text() const { return {reinterpret_cast<const char*>(data), size}; }
};

namespace schema_files {
// Every file under schema/: "migrations/001_….sql", "industries/….toml".
const EmbeddedFile* files();
}  // namespace schema_files

// Looks a file up by its relative name; null when absent.
const EmbeddedFile* find_embedded(const EmbeddedFile* table, std::string_view name);

}  // namespace qalix
