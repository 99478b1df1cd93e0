// Staff and suppliers: the checks of a save against stored rows (the linked
// user, a taken name), the phone key under the shop's phone rules, the write
// and its audit entry. Each runs inside the caller's write transaction; the
// parties commands call them, and so will imports.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/repo/parties.h"
#include "services/guards.h"

namespace qalix::services::parties {

// Creates (no id) or updates a staff member from `w` (its data already
// checked and cleaned; its phone key is set here) and answers every staff
// member, the inactive too. Refusals: "errors.staffUser" (a linked user
// that does not exist), not found.
Result<std::vector<db::parties::StaffMember>> save_staff(db::Connection& conn, const UserPublic& user,
                                                         std::optional<std::int64_t> id, db::parties::StaffWrite w);

// Checks and cleans `input` under the shop's phone rules, then creates (no
// id) or updates the supplier and answers it as stored. Refusals: the text
// checks ("errors.nameRequired", "errors.tooLong", the phone checks),
// "errors.supplierTaken", not found.
Result<db::parties::Supplier> save_supplier(db::Connection& conn, const UserPublic& user,
                                            std::optional<std::int64_t> id, const db::parties::SupplierData& input,
                                            std::string_view at);

// Soft-deletes supplier `id` for `reason` (already checked). Refusals: not
// found, "errors.supplierHasBalance".
Status delete_supplier(db::Connection& conn, const UserPublic& user, std::int64_t id, std::string_view reason,
                       std::string_view at);
// What delete_supplier would be refused with now, by the same check; not
// found as it answers. Writes nothing.
Result<guards::Refusal> supplier_deletion_refusal(db::Connection& conn, std::int64_t id);

}  // namespace qalix::services::parties
