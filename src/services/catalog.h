// Categories and brands: the checks of a save against the stored catalogue
// (parent, uniqueness, emptiness before a delete), the write and its audit
// entry. Each runs inside the caller's write transaction and answers the
// family's whole list as stored; the catalog commands call them, and so will
// imports.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/repo/categories.h"
#include "services/guards.h"

namespace qalix::services::catalog {

// Creates (no id) or updates a category from `in`, already checked on its
// own. Refusals: "errors.categoryParent" (a parent that is gone or is itself
// a sub-category, the category as its own parent, or one with sub-categories
// of its own given a parent), "errors.categoryTaken", not found.
Result<std::vector<db::categories::Category>> save_category(db::Connection& conn, const UserPublic& user,
                                                            std::optional<std::int64_t> id,
                                                            const db::categories::CategoryInput& in,
                                                            std::string_view at);

// Soft-deletes category `id` for `reason` (already checked). Refusals: not
// found, "errors.categoryNotEmpty" (it holds products or sub-categories).
Result<std::vector<db::categories::Category>> delete_category(db::Connection& conn, const UserPublic& user,
                                                              std::int64_t id, std::string_view reason,
                                                              std::string_view at);

// Creates (no id) or updates brand `name` (already trimmed and checked).
// Refusals: "errors.brandTaken", not found.
Result<std::vector<db::categories::Brand>> save_brand(db::Connection& conn, const UserPublic& user,
                                                      std::optional<std::int64_t> id, const std::string& name,
                                                      bool is_active, std::string_view at);

// Soft-deletes brand `id` for `reason` (already checked). Refusals: not
// found, "errors.brandNotEmpty".
Result<std::vector<db::categories::Brand>> delete_brand(db::Connection& conn, const UserPublic& user, std::int64_t id,
                                                        std::string_view reason, std::string_view at);

// What delete_category and delete_brand would be refused with now, by the
// same checks (none while it may go); NotFound as they answer it. Writes nothing.
Result<guards::Refusal> category_deletion_refusal(db::Connection& conn, std::int64_t id);
Result<guards::Refusal> brand_deletion_refusal(db::Connection& conn, std::int64_t id);

}  // namespace qalix::services::catalog
