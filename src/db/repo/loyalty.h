// The loyalty ledger and the reads of coupon use that the bill computation,
// the loyalty window and the coupon list share.
//
// A customer has at most one loyalty account; its points are the sum of its
// signed postings, and the account keeps a copy of that sum
// (points_balance) which every writer refreshes through
// post_loyalty_transaction. Everything here runs on the caller's connection
// under the database lock, writes inside the caller's transaction; nothing
// begins, commits or rolls back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::loyalty {

/// One posting of a customer's loyalty account, newest first in the window.
struct LoyaltyEntry {
  std::string at;
  /// "earn", "redeem", "reverse", "adjust" or "expire".
  std::string kind;
  std::int64_t points = 0;
  std::optional<std::string> invoiceNo;
  std::optional<std::string> expiresOn;
  std::string note;
  bool operator==(const LoyaltyEntry&) const = default;
};
QX_RECORD(LoyaltyEntry, "src/db/repo/loyalty", at, kind, points, invoiceNo, expiresOn, note)

/// A customer's loyalty points as the counter shows them.
struct LoyaltyView {
  std::int64_t customerId = 0;
  std::string cardNo;
  std::int64_t points = 0;
  std::int64_t valuePaisa = 0;
  std::int64_t minRedeemPoints = 0;
  std::vector<LoyaltyEntry> history;
  bool operator==(const LoyaltyView&) const = default;
};
QX_RECORD(LoyaltyView, "src/db/repo/loyalty", customerId, cardNo, points, valuePaisa, minRedeemPoints, history)

// The customer's points: the sum over every posting of the customer's
// loyalty account (the ledger, not the stored balance); 0 without an account.
Result<std::int64_t> get_loyalty_balance(Connection& conn, std::int64_t customer_id);

// The points a bill may spend: the balance, less what the invoice being
// edited (if any) posted itself, so a bill's own points count again.
Result<std::int64_t> get_available_loyalty_points(Connection& conn, std::int64_t customer_id,
                                                  std::optional<std::int64_t> editing_invoice_id);

// How often a coupon is in use: live (not reversed) redemptions, leaving out
// those of the invoice being edited, of one customer or of every customer.
Result<std::int64_t> count_coupon_redemptions(Connection& conn, std::int64_t coupon_id,
                                              std::optional<std::int64_t> editing_invoice_id,
                                              std::optional<std::int64_t> customer_id);

// Marks the invoice's open coupon redemptions reversed at `at`.
Status reverse_coupon_redemptions(Connection& conn, std::int64_t invoice_id, std::string_view at);

// The id of the customer's account, created (no card, balance 0) when the
// customer has none yet. A customer id that names no customer fails on the
// foreign key (database kind).
Result<std::int64_t> ensure_loyalty_account(Connection& conn, std::int64_t customer_id, std::string_view at);

// Appends one posting and refreshes the account's cached balance. A posting
// of 0 points writes nothing and succeeds.
Status post_loyalty_transaction(Connection& conn, std::int64_t account_id, std::optional<std::int64_t> invoice_id,
                                std::string_view kind, std::int64_t points, std::int64_t value_paisa,
                                const std::optional<std::string>& expires_on, std::string_view note,
                                std::string_view at, std::optional<std::int64_t> user_id);

// The points an invoice earned, with the account it earned them on (the
// first account that has postings of the invoice); none without postings.
struct InvoiceEarning {
  std::int64_t account_id = 0;
  std::int64_t earned = 0;
};
Result<std::optional<InvoiceEarning>> points_earned_on_invoice(Connection& conn, std::int64_t invoice_id);
// The points earlier returns took back from the invoice (a positive number).
Result<std::int64_t> points_taken_back_on_invoice(Connection& conn, std::int64_t invoice_id);
// The accounts that have postings of the invoice, in the order read.
Result<std::vector<std::int64_t>> accounts_posted_by_invoice(Connection& conn, std::int64_t invoice_id);
// Removes every posting of the invoice (the caller refreshes the balances).
Status delete_invoice_postings(Connection& conn, std::int64_t invoice_id);

// Recomputes points_balance from all of the account's postings.
Status refresh_loyalty_balance(Connection& conn, std::int64_t account_id, std::string_view at);

// One posting as the expiry replay reads it.
struct LedgerPosting {
  std::int64_t account_id = 0;
  std::optional<std::int64_t> invoice_id;
  std::string kind;
  std::int64_t points = 0;
  std::optional<std::string> expires_on;
};

// Every posting of the shop, in the ledger's order: account, at, id.
Result<std::vector<LedgerPosting>> read_loyalty_ledger(Connection& conn);

// The customer's card number; "" without an account or without a card.
Result<std::string> read_loyalty_card(Connection& conn, std::int64_t customer_id);

// The customer's newest postings (at most `limit`), newest first (at, then
// id), with the number of the invoice each belongs to.
Result<std::vector<LoyaltyEntry>> read_loyalty_history(Connection& conn, std::int64_t customer_id,
                                                       std::int64_t limit);

// Whether another customer's account holds this (non-empty) card number,
// compared byte for byte.
Result<bool> is_loyalty_card_taken(Connection& conn, std::string_view card_no, std::int64_t customer_id);

// Stores the card number of the account; the empty text stores NULL.
Status set_loyalty_card_no(Connection& conn, std::int64_t account_id, std::string_view card_no, std::string_view at);

}  // namespace qalix::db::loyalty
