// The fields of every command's arguments (and of the branch-transfer file's
// record), read from the records' own descriptions, the ones the bindings are
// written from: a test that finds its doors here sees a new field without
// anyone listing it.
#pragma once

#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "commands/registry/command.h"
#include "services/transfer_file.h"

namespace qalix::test {

// Every field for which `wanted(key, type)` holds, as "<command> <pointer>"
// ("branch file <pointer>" for the transfer file's record), "*" standing for
// every element of a list. `type` is the field's TypeScript type as the
// bindings write it ("string[]", "ReturnLine[]", "number | null").
inline std::set<std::string> record_fields(
    const std::function<bool(const std::string& key, const std::string& type)>& wanted) {
  wire::TypeCollection types;
  struct Start {
    std::string prefix, pointer, type;
  };
  std::vector<Start> starts;
  for (const auto& e : commands::registry::command_list())
    for (const auto& a : e.describe(e, types).args) starts.push_back({std::string(e.name), "/" + a.key, a.type});
  starts.push_back({"branch file", "", types.describe<services::transfer_file::TransferFile>()});

  // Each record's fields and their types, from "export type X = {\n  key: T;\n…};".
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> records;
  const std::regex head(R"(^export type (\w+) = \{$)"), field(R"(^  (\w+)\??: (.*);$)");
  for (const auto& t : types.types()) {
    std::istringstream lines(t.definition);
    std::string line, name;
    for (std::smatch m; std::getline(lines, line);) {
      if (std::regex_match(line, m, head)) name = m[1];
      else if (!name.empty() && std::regex_match(line, m, field)) records[name].emplace_back(m[1], m[2]);
    }
  }

  std::set<std::string> found;
  std::function<void(const std::string&, std::string, std::string, int)> walk =
      [&](const std::string& prefix, std::string pointer, std::string type, int depth) {
        for (bool changed = true; changed;) {  // "T | null", "T[]", "(T | null)[]"
          changed = false;
          if (type.ends_with(" | null")) type.resize(type.size() - 7), changed = true;
          if (type.ends_with("[]")) type.resize(type.size() - 2), pointer += "/*", changed = true;
          if (type.starts_with("(") && type.ends_with(")")) type = type.substr(1, type.size() - 2), changed = true;
        }
        const auto record = records.find(type);
        if (record == records.end() || depth > 16) return;
        for (const auto& [key, inner] : record->second) {
          const std::string at = pointer + "/" + key;
          if (wanted(key, inner)) found.insert(prefix + " " + at);
          walk(prefix, at, inner, depth + 1);
        }
      };
  for (const auto& s : starts) {
    if (!s.pointer.empty() && wanted(s.pointer.substr(1), s.type)) found.insert(s.prefix + " " + s.pointer);
    walk(s.prefix, s.pointer, s.type, 0);
  }
  return found;
}

}  // namespace qalix::test
