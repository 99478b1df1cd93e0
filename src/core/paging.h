// The size and start of a page of a list command (`wire::Page`). Every paged
// list reads its `limit` and `offset` through these, so the bounds are one
// rule: no limit gives the default, any other is brought within 1 and the
// most, and an offset below 0 starts at the first row.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

namespace qalix {

struct PageBounds {
  std::int64_t fallback;  // the page size when none is asked for
  std::int64_t most;      // the largest page served
};

// The bounds of every paged list.
inline constexpr PageBounds kPageBounds{100, 500};

// The invoice list serves longer pages (200 by default, up to 1000): its
// screen scrolls through a day's bills without paging.
inline constexpr PageBounds kInvoicePageBounds{200, 1000};

// The rows of one page for the `limit` asked.
constexpr std::int64_t page_limit(std::optional<std::int64_t> asked, PageBounds bounds = kPageBounds) {
  return asked ? std::clamp<std::int64_t>(*asked, 1, bounds.most) : bounds.fallback;
}

// The rows skipped before the page for the `offset` asked.
constexpr std::int64_t page_offset(std::optional<std::int64_t> asked) { return asked ? std::max<std::int64_t>(*asked, 0) : 0; }

}  // namespace qalix
