// Who may see what the shop pays for its goods: a variant's or a batch's
// purchase cost, the cost on a stock movement, what stock is worth at cost,
// and the figures worked out from cost (cost of goods, gross profit).
//
// One rule decides it for every door: an admin, or a user allowed to add
// stock (`canAddInventory` of the effective permissions; an admin's hold
// every flag). Every reader that answers a cost or a stock value takes a
// CostView, and only the rule below can make one, so no door can answer a
// cost without asking it. A hidden cost is left out (null) where the answer
// has room for that, and 0 where its field is always a number.
#pragma once

#include <cstdint>
#include <optional>

#include "core/session.h"

namespace qalix {

class CostView {
 public:
  // The view of a user whose effective permissions are `effective`
  // (services::guards::effective_permissions).
  static CostView of(const Permissions& effective) { return CostView(effective.canAddInventory); }

  bool shown() const { return shown_; }
  // `cost` when costs are shown, none otherwise.
  std::optional<std::int64_t> show(std::int64_t cost) const {
    return shown_ ? std::optional<std::int64_t>(cost) : std::nullopt;
  }
  // `cost` when costs are shown, 0 otherwise.
  std::int64_t or_zero(std::int64_t cost) const { return shown_ ? cost : 0; }

 private:
  explicit CostView(bool shown) : shown_(shown) {}
  bool shown_;
};

}  // namespace qalix
