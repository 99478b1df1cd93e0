// The stored job-card checklist read from arbitrary text: any text reads as
// a list (malformed text as the empty one), never a crash, and a list read
// is stored again as text that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "db/repo/jobcards.h"

using namespace qalix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto list = db::jobcards::parse_checklist(text);
  const auto stored = db::jobcards::checklist_json(list);
  if (db::jobcards::parse_checklist(stored) != list) std::abort();
  if (db::jobcards::checklist_json(db::jobcards::parse_checklist(stored)) != stored) std::abort();
  return 0;
}
