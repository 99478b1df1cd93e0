// Loyalty points over the ledger of db::loyalty: the day job that expires
// points past their date, the postings a saved bill makes, and the
// customer's loyalty window. All run on the caller's connection under the
// database lock; the writers inside the caller's transaction. None begins,
// commits or rolls back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/repo/loyalty.h"

namespace qalix::services::loyalty {

// Replays the whole ledger into layers of earned points (first in, first
// out; a return's reversal first takes back the points of its own bill) and
// posts one "expire" per account for the points left in layers whose expiry
// date is before `today` ("YYYY-MM-DD"). Gives the points expired in all.
// Does nothing while loyaltyExpiryDays is below 1.
//
// An "expire" posting is replayed against the layers with the earliest
// expiry dates first: those are exactly the layers it expired, so a later run
// never counts the same points again, even when the expiry days setting was
// changed between two earnings.
Result<std::int64_t> expire_loyalty_points(db::Connection& conn, std::string_view today, std::string_view at);

// The expiry date of points earned on `business_date`: that date plus
// `days` as "YYYY-MM-DD" when `applies`; none otherwise or when the date
// does not read.
std::optional<std::string> loyalty_expiry_date(bool applies, std::string_view business_date, std::int64_t days);

// What a saved bill of a customer posts: "redeem" of the points spent (worth
// `discount_paisa`), then "earn" of the points earned, expiring after the
// retail settings' loyaltyExpiryDays. Creates the account only when there is
// something to post.
Status post_bill_loyalty(db::Connection& conn, std::int64_t invoice_id, std::int64_t customer_id,
                         std::int64_t points_redeemed, std::int64_t discount_paisa, std::int64_t points_earned,
                         std::string_view business_date, std::string_view at, std::int64_t user_id);

// The customer's loyalty window: balance from the postings, what it is
// worth now, the minimum redemption and the 200 newest postings. Reading
// never creates an account.
Result<db::loyalty::LoyaltyView> load_loyalty_view(db::Connection& conn, std::int64_t customer_id);

// Adds `points` (negative: takes them away) to the customer's account for
// `why` (already checked), opening the account when it has none, and answers
// the customer's loyalty window. Refusals: the loyalty module off,
// "errors.loyaltyPoints" (0, beyond ±1,000,000, or a balance that would go
// below 0).
Result<db::loyalty::LoyaltyView> adjust_loyalty(db::Connection& conn, const UserPublic& user,
                                                std::int64_t customer_id, std::int64_t points, std::string_view why,
                                                std::string_view at);

// Gives the customer's account the card number `card` (already checked),
// opening the account when it has none, writes the change's audit entry
// (the card before and after), and answers the loyalty window.
// Refusals: the loyalty module off, "errors.loyaltyCard" (another account
// holds it).
Result<db::loyalty::LoyaltyView> set_loyalty_card(db::Connection& conn, const UserPublic& user,
                                                  std::int64_t customer_id, std::string_view card,
                                                  std::string_view at);

}  // namespace qalix::services::loyalty
