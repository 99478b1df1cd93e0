#include "core/temp_names.h"

#include "core/ulid.h"

namespace qalix {
namespace {

constexpr std::string_view kOwnMark = ".qalix-tmp-";
constexpr std::string_view kEarlierMark = ".tmp-";
constexpr std::size_t kUlidLength = 26;
constexpr std::string_view kUlidAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// The length of the final name in `name` = <final><mark><ULID>, or npos.
std::size_t final_length(std::string_view name, std::string_view mark) {
  const std::size_t tail = mark.size() + kUlidLength;
  if (name.size() <= tail) return std::string_view::npos;
  if (name.substr(name.size() - tail, mark.size()) != mark) return std::string_view::npos;
  for (char c : name.substr(name.size() - kUlidLength))
    if (kUlidAlphabet.find(c) == std::string_view::npos) return std::string_view::npos;
  return name.size() - tail;
}

}  // namespace

std::string new_export_temp_name(std::string_view final_name) {
  return std::string(final_name) + std::string(kOwnMark) + new_ulid();
}

bool is_export_temp_name(std::string_view name) { return final_length(name, kOwnMark) != std::string_view::npos; }

bool is_export_temp_of(std::string_view temp, std::string_view final_name) {
  if (final_name.empty() || !temp.starts_with(final_name)) return false;
  return final_length(temp, kOwnMark) == final_name.size() || final_length(temp, kEarlierMark) == final_name.size();
}

bool is_unfinished_name(std::string_view name) {
  if (is_export_temp_name(name) || final_length(name, kEarlierMark) != std::string_view::npos) return true;
  for (std::string_view sfx : {".db.tmp", ".db.tmp-journal", ".db.tmp-wal", ".db.tmp-shm"})
    if (name.size() > sfx.size() && name.ends_with(sfx)) return true;
  return false;
}

}  // namespace qalix
