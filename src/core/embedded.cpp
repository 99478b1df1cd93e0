/*
 * Searches an embedded-file table linearly, comparing whole names; the first match wins.
 */
#include "core/embedded.h"

namespace qalix {

const EmbeddedFile* find_embedded(const EmbeddedFile* table, std::string_view name) {
  for (const EmbeddedFile* f = table; f->name; ++f)
    if (name == f->name) return f;
  return nullptr;
}

}  // namespace qalix
