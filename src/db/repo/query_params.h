// Positional parameters for SQL assembled from optional conditions: each
// value appended gets the next placeholder, and all are bound in order. A
// statement built from only the first conditions (a count before the search
// part is added) takes only the values its placeholders reach.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "db/connection.h"

namespace qalix::db {

class QueryParams {
 public:
  using Value = std::variant<std::int64_t, std::string, std::nullptr_t>;

  // Appends a value and returns its placeholder ("?3").
  std::string add(Value v) {
    values_.push_back(std::move(v));
    return "?" + std::to_string(values_.size());
  }
  void bind(Stmt& st) const {
    int i = 0;
    const int used = st.parameter_count();
    for (const auto& v : values_) {
      if (++i > used) break;
      std::visit([&](const auto& x) { st.bind(i, x); }, v);
    }
  }

 private:
  std::vector<Value> values_;
};

}  // namespace qalix::db
