// The receipt verification code printed on every invoice: "ZUQ1", the
// invoice number, the business date and the total, joined by "|", then a
// short HMAC-SHA256 signature under the shop's own key (app_meta
// `receipt_secret`), so a receipt can be checked offline at the counter.
// Also the code's QR symbol as an SVG document.
//
// The signing and the QR are pure: the caller reads the key (under the
// database lock) and hands it in. load_invoice_view composes a saved
// invoice's view from its stored rows and its signed code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/cost_view.h"
#include "core/error.h"
#include "db/connection.h"
#include "db/repo/invoice_view.h"

namespace qalix::services::receipt {

inline constexpr std::string_view kCodeTag = "ZUQ1";

// The first 10 lower-case hex digits of HMAC-SHA256(key, message).
std::string sign_receipt_message(std::string_view key, std::string_view message);

// "ZUQ1|<invoice no>|<business date>|<total>|<signature>".
std::string build_receipt_code(std::string_view key, std::string_view invoice_no, std::string_view business_date,
                               std::int64_t total_paisa);

// What a genuine code says.
struct ReadCode {
  std::string invoice_no;
  std::string business_date;
  std::int64_t total_paisa = 0;
};
// Reads a code typed or scanned from a receipt: surrounding white space is
// ignored, the signature is compared without regard to letter case. None
// when the code is malformed, altered or signed under another key.
std::optional<ReadCode> read_receipt_code(std::string_view key, std::string_view code);

// The QR symbol of `text` (level M, smallest version, no quiet zone) as an
// SVG document; empty when no QR version can hold the text.
std::string qr_svg(std::string_view text);

// The shop's receipt key. It is made once at first start and never removed,
// so a missing row means a damaged database: an internal error, never an
// empty key that anybody could sign with. The caller holds the database lock.
Result<std::string> load_receipt_key(db::Connection& conn);

// The whole view of invoice `id` with its signed code and QR symbol:
// NotFound without such a row; the receipt key missing is an internal error.
// The caller holds the database lock.
Result<db::invoice_view::InvoiceView> load_invoice_view(db::Connection& conn, std::int64_t id);

// The view as a user answers it: each line's cost 0 unless `cost_seen`
// shows it. The signed code does not cover costs, so it stays valid.
db::invoice_view::InvoiceView as_seen(db::invoice_view::InvoiceView view, CostView cost_seen);

}  // namespace qalix::services::receipt
