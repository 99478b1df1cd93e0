/*
 * Signs and checks the text code of a receipt, draws it as an SVG QR picture and completes an
 * invoice view with both. Building and reading a code go through the same signing function, so a
 * change to the message layout or signature length has to be made on both sides and makes codes
 * already printed unreadable. Reading touches no database: it hands back the number, date and
 * total the code carries, and comparing them with a stored invoice is left to the caller. The view
 * loader fetches the signing key from the database, then derives the code from the invoice and the
 * picture from the code.
 */
#include "services/receipt.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <qrencode.h>

#include <algorithm>
#include <charconv>
#include <memory>

#include "core/text.h"
#include "db/repo/settings.h"
#include "db/repo/stock.h"
#include "services/invoice/reversal.h"

namespace qalix::services::receipt {

namespace {

// In hex characters, so the signature holds the first 5 bytes (40 bits) of the digest.
constexpr std::size_t kSignatureLength = 10;

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A signed 64-bit decimal: one optional sign, then digits only.
std::optional<std::int64_t> parse_total(std::string_view s) {
  std::size_t start = 0;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    start = 1;
  }
  // Refuses an empty text as well as a lone sign.
  if (start == s.size()) return std::nullopt;
  for (std::size_t i = start; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  // from_chars takes the minus sign itself, so INT64_MIN parses too.
  std::string digits = negative ? "-" : "";
  digits.append(s.substr(start));
  std::int64_t v = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // A number beyond 64 bits, such as 9223372036854775808, ends here with an error code instead of
  // wrapping.
  if (ec != std::errc{} || ptr != digits.data() + digits.size()) return std::nullopt;
  return v;
}

}  // namespace

std::string sign_receipt_message(std::string_view key, std::string_view message) {
  static const unsigned char kNoKey[1] = {0};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  const void* key_ptr = key.empty() ? static_cast<const void*>(kNoKey) : static_cast<const void*>(key.data());
  HMAC(EVP_sha256(), key_ptr, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
       message.size(), digest, &len);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(kSignatureLength);
  // Each byte gives two characters, high half first: 0xA7 becomes "a7". The loop ends after five
  // bytes.
  for (unsigned int i = 0; i < len && hex.size() < kSignatureLength; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0f];
  }
  hex.resize(kSignatureLength);
  return hex;
}

// The fields are joined unescaped, so none may contain '|': the reader would count too many pieces
// and refuse the code. A total of 125050 is written as plain digits, without separators.
std::string build_receipt_code(std::string_view key, std::string_view invoice_no, std::string_view business_date,
                               std::int64_t total_paisa) {
  std::string message(kCodeTag);
  message += '|';
  message += invoice_no;
  message += '|';
  message += business_date;
  message += '|';
  message += std::to_string(total_paisa);
  const std::string signature = sign_receipt_message(key, message);
  return message + "|" + signature;
}

std::optional<ReadCode> read_receipt_code(std::string_view key, std::string_view code) {
  const std::string_view trimmed = text::trim(code);
  // The signature follows the last bar; everything before it is the signed message, checked
  // exactly as received.
  const auto last = trimmed.rfind('|');
  if (last == std::string_view::npos) return std::nullopt;
  const std::string_view message = trimmed.substr(0, last);
  const std::string_view given = trimmed.substr(last + 1);

  std::string_view pieces[4];
  std::size_t count = 0;
  std::size_t from = 0;
  while (true) {
    const auto bar = message.find('|', from);
    const std::string_view piece = message.substr(from, bar == std::string_view::npos ? bar : bar - from);
    // Checked before storing, so a fifth piece cannot be written past the array.
    if (count == 4) return std::nullopt;
    pieces[count++] = piece;
    if (bar == std::string_view::npos) break;
    from = bar + 1;
  }
  if (count != 4 || pieces[0] != kCodeTag) return std::nullopt;

  const std::string expected = sign_receipt_message(key, message);
  // Equal lengths are needed before the loop below indexes both texts.
  if (given.size() != expected.size()) return std::nullopt;
  // Every byte is compared, so the time taken does not tell how much matched.
  unsigned char diff = 0;
  // Only the given signature is lowered, so upper-case hex is accepted; the message itself stays
  // case-sensitive.
  for (std::size_t i = 0; i < given.size(); ++i)
    diff |= static_cast<unsigned char>(lower_ascii(given[i]) ^ expected[i]);
  if (diff != 0) return std::nullopt;

  const auto total = parse_total(pieces[3]);
  if (!total) return std::nullopt;
  return ReadCode{std::string(pieces[1]), std::string(pieces[2]), *total};
}

std::string qr_svg(std::string_view text) {
  const std::string data(text);
  // Version 0 lets the library choose the smallest symbol that fits. If it cannot encode the text,
  // the result is an empty string, not an error.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> qr(
      QRcode_encodeString(data.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
  if (!qr) return {};
  // Width in modules. For 29 the module size is (120 + 29 + 7) / 37 = 4, giving a picture 116
  // wide.
  const int n = qr->width;
  // The module size leaves room for a 4-module margin around a 120-pixel
  // picture; the margin itself is the paper around the print.
  const int s = std::max(1, (120 + n + 8 - 1) / (n + 8));
  const std::string size = std::to_string(n * s);
  std::string out = R"(<?xml version="1.0" standalone="yes"?>)";
  out += R"(<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width=")" + size + R"(" height=")" + size +
         R"(" viewBox="0 0 )" + size + " " + size + R"(" shape-rendering="crispEdges">)";
  out += R"(<rect x="0" y="0" width=")" + size + R"(" height=")" + size + R"(" fill="#fff"/>)";
  out += R"(<path fill="#000" d=")";
  const std::string step = std::to_string(s);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // Only the lowest bit tells dark from light; the library keeps other flags in the rest of
      // the byte.
      if ((qr->data[y * n + x] & 1) == 0) continue;
      const std::string px = std::to_string(x * s);
      const std::string py = std::to_string(y * s);
      // One closed square per dark module: x = 2, y = 1 at size 4 gives "M8,4h4v4H8V4".
      out += "M" + px + "," + py + "h" + step + "v" + step + "H" + px + "V" + py;
    }
  }
  out += R"("/></svg>)";
  return out;
}

// An empty stored key counts as missing, so no code is signed with it.
Result<std::string> load_receipt_key(db::Connection& conn) {
  auto key = QX_TRY(db::settings::get_app_meta(conn, "receipt_secret"));
  if (!key || key->empty()) return AppError::internal("receipt key missing");
  return std::move(*key);
}

// Changes only the item costs, in its own copy of the view.
db::invoice_view::InvoiceView as_seen(db::invoice_view::InvoiceView view, CostView cost_seen) {
  for (auto& item : view.items) item.costPaisa = cost_seen.or_zero(item.costPaisa);
  return view;
}

Result<db::invoice_view::InvoiceView> load_invoice_view(db::Connection& conn, std::int64_t id) {
  auto v = QX_TRY(db::invoice_view::load_unsigned_invoice_view(conn, id));
  // A deleted invoice skips this search but still gets its code and picture.
  if (!v.invoice.deletedAt)
    for (const auto unit : QX_TRY(invoice::bill_units_away(conn, id))) {
      const auto serial = QX_TRY(db::stock::read_serial_text(conn, unit));
      for (auto& item : v.items)
        if (item.kind == db::invoices::LineKind::buyback &&
            std::find(item.serials.begin(), item.serials.end(), serial) != item.serials.end())
          item.movedOnSerials.push_back(serial);
    }
  // Without a key the whole load fails; no view is returned without a code.
  const std::string key = QX_TRY(load_receipt_key(conn));
  v.qrCode = build_receipt_code(key, v.invoice.invoiceNo, v.invoice.businessDate, v.invoice.totalPaisa);
  v.qrSvg = qr_svg(v.qrCode);
  return v;
}

}  // namespace qalix::services::receipt
