// The signed-in user as the guards and the session slot see it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/amount.h"
#include "core/time.h"
#include "core/wire.h"

namespace qalix {

// Who the user is in the shop. Stored and sent as "admin", "manager", "cashier".
enum class Role { admin, manager, cashier };
QX_ENUM(Role, "src/db/repo/users", admin, manager, cashier)

/// How a user signs in: a 4-digit PIN (fast at the counter) or a password.
enum class AuthKind { pin, password };
QX_ENUM(AuthKind, "src/services/auth", pin, password)

// Reading stored texts: anything unknown falls back as the user rules say.
inline Role parse_role(std::string_view s) { return wire::enum_from_text<Role>(s).value_or(Role::cashier); }
inline AuthKind parse_auth_kind(std::string_view s) { return wire::enum_from_text<AuthKind>(s).value_or(AuthKind::pin); }
inline const char* role_text(Role r) { return wire::enum_c_text(r, "cashier"); }
inline const char* auth_kind_text(AuthKind k) { return wire::enum_c_text(k, "pin"); }

/// Safe to send to the login screen: no hash, no lockout counters.
struct UserPublic {
  std::int64_t id = 0;
  std::string name;
  std::string username;
  Role role = Role::cashier;
  AuthKind authKind = AuthKind::pin;
  bool operator==(const UserPublic&) const = default;
};
QX_RECORD(UserPublic, "src/db/repo/users", id, name, username, role, authKind)

// The kind of a user's discount limit. Stored and sent as "none", "amount",
// "percent".
enum class DiscountLimitKind { none, amount, percent };
QX_ENUM(DiscountLimitKind, "src/db/repo/users", none, amount, percent)

// Stored texts: exactly "amount" or "percent", anything else is none.
inline DiscountLimitKind parse_discount_kind(std::string_view s) {
  return wire::enum_from_text<DiscountLimitKind>(s).value_or(DiscountLimitKind::none);
}
inline const char* discount_kind_text(DiscountLimitKind k) { return wire::enum_c_text(k, "none"); }

// A discount limit, a user's or a customer's: an amount in paisa (0 to the
// money limit), a percentage in basis points (0 to 10000 = 100%), or no
// limit, whose number carries no meaning but is kept as a limit's would be
// (0 to the money limit; the tables refuse a negative one). Beyond any of
// these "errors.discountLimit".
inline constexpr std::array kDiscountLimitRanges = {
    KindRange<DiscountLimitKind>{DiscountLimitKind::amount, 0, kMaxAmountPaisa, "errors.discountLimit"},
    KindRange<DiscountLimitKind>{DiscountLimitKind::percent, 0, kWholeBasisPoints, "errors.discountLimit"},
    KindRange<DiscountLimitKind>{DiscountLimitKind::none, 0, kMaxAmountPaisa, "errors.discountLimit"}};

// The largest discount a user may give on one bill. Travels as
// maxDiscountKind and maxDiscountValue.
struct UserDiscountLimitRule {
  using Kind = DiscountLimitKind;
  static constexpr std::string_view kKindKey = "maxDiscountKind";
  static constexpr std::string_view kValueKey = "maxDiscountValue";
  static constexpr auto kRanges = kDiscountLimitRanges;
};
using UserDiscountLimit = TaggedAmount<UserDiscountLimitRule>;

// What a non-admin user may do. The fourteen flags have fixed positions
// (0 to 13, in declaration order) by which require_permission names them;
// an admin holds every flag whatever the stored row says.
struct Permissions {
  bool canAddInventory = false;
  bool canEditInvoice = false;
  bool canDeleteInvoice = false;
  bool canDeleteSupplier = false;
  bool canSeeAnalytics = false;
  bool canSeeExpenses = false;
  bool canSeeReports = false;
  bool canEditExpense = false;
  bool canDeleteExpense = false;
  bool canDownloadProducts = false;
  bool canDownloadSales = false;
  bool canDownloadPurchases = false;
  bool showDashboardGraphs = false;
  bool showDashboardStats = false;
  /// maxDiscountValue: paisa (amount) or basis points (percent: 1000 = 10%).
  UserDiscountLimit maxDiscount;
  bool operator==(const Permissions&) const = default;
};
QX_RECORD(Permissions, "src/db/repo/users", canAddInventory, canEditInvoice, canDeleteInvoice, canDeleteSupplier,
          canSeeAnalytics, canSeeExpenses, canSeeReports, canEditExpense, canDeleteExpense, canDownloadProducts,
          canDownloadSales, canDownloadPurchases, showDashboardGraphs, showDashboardStats, maxDiscount)

// The positions of the permission flags.
namespace perm {
inline constexpr int can_add_inventory = 0;
inline constexpr int can_edit_invoice = 1;
inline constexpr int can_delete_invoice = 2;
inline constexpr int can_delete_supplier = 3;
inline constexpr int can_see_analytics = 4;
inline constexpr int can_see_expenses = 5;
inline constexpr int can_see_reports = 6;
inline constexpr int can_edit_expense = 7;
inline constexpr int can_delete_expense = 8;
inline constexpr int can_download_products = 9;
inline constexpr int can_download_sales = 10;
inline constexpr int can_download_purchases = 11;
inline constexpr int show_dashboard_graphs = 12;
inline constexpr int show_dashboard_stats = 13;
inline constexpr int count = 14;
}  // namespace perm

// The flag at `position` (0 to 13); false for any other position.
inline bool permission_flag(const Permissions& p, int position) {
  const bool flags[perm::count] = {p.canAddInventory,     p.canEditInvoice,       p.canDeleteInvoice,
                                   p.canDeleteSupplier,   p.canSeeAnalytics,      p.canSeeExpenses,
                                   p.canSeeReports,       p.canEditExpense,       p.canDeleteExpense,
                                   p.canDownloadProducts, p.canDownloadSales,     p.canDownloadPurchases,
                                   p.showDashboardGraphs, p.showDashboardStats};
  return position >= 0 && position < perm::count && flags[position];
}

// Every flag on, no discount limit: what an admin effectively holds.
inline Permissions all_permissions() {
  Permissions p;
  p.canAddInventory = p.canEditInvoice = p.canDeleteInvoice = p.canDeleteSupplier = p.canSeeAnalytics =
      p.canSeeExpenses = p.canSeeReports = p.canEditExpense = p.canDeleteExpense = p.canDownloadProducts =
          p.canDownloadSales = p.canDownloadPurchases = p.showDashboardGraphs = p.showDashboardStats = true;
  p.maxDiscount = UserDiscountLimit();
  return p;
}

// Held only in memory, in the session slot of AppState.
struct Session {
  UserPublic user;
  TimePoint last_activity;
};

}  // namespace qalix
