// The guard table's shop and sample calls, for tables that start from a
// well-formed call of every command (tests/test_guard_table.cpp keeps them).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "harness.h"

namespace qalix::test {

// A fresh back end with an admin (1), a manager (2) and a cashier (3), each
// with the PIN "1234"; one per case.
class SampleShop {
 public:
  virtual ~SampleShop() = default;
  // The guard table's arguments of `command`, every "@name" filled in.
  virtual json args_of(std::string_view command) = 0;
  virtual void sign_in_as(std::int64_t user_id) = 0;
  virtual Answer call(std::string_view command, const json& args) = 0;
  // Every row of every table.
  virtual std::string snapshot() = 0;
  virtual Harness& harness() = 0;
};
std::unique_ptr<SampleShop> make_sample_shop();

}  // namespace qalix::test
