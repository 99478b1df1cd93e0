/*
 * Settles which GST number a bill carries and renders counter values as number text. A typed
 * number is only checked for being taken, while a generated one comes from stepping the stored
 * counter until its text is free. The counter is saved just before the number is returned, so a
 * failed search leaves it as it was.
 */
#include "services/invoice/numbering.h"

#include <charconv>
#include <cstdio>

#include "core/text.h"
#include "db/repo/invoices.h"
#include "db/repo/settings.h"
#include "services/numbering.h"

namespace qalix::services::invoice {

using qalix::services::numbering::format_document_number;
namespace {

std::string two_digits(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02u", v);
  return buf;
}

// The search resumes after the inserted text, so a replacement is never scanned again.
void replace_all(std::string& s, std::string_view token, const std::string& with) {
  for (std::size_t at = s.find(token); at != std::string::npos; at = s.find(token, at + with.size()))
    s.replace(at, token.size(), with);
}

// A missing value, trailing characters ("12a") or a number out of range reads as 0, which makes 1
// the first number tried.
std::int64_t read_counter(const std::optional<std::string>& stored) {
  if (!stored) return 0;
  std::int64_t v = 0;
  const auto* end = stored->data() + stored->size();
  auto [ptr, ec] = std::from_chars(stored->data(), end, v);
  return ec == std::errc() && ptr == end ? v : 0;
}

}  // namespace

std::string format_gst_invoice_number(const db::settings::InvoiceSettings& settings, date::year_month_day business_date,
                                      std::int64_t counter) {
  // Trimming only tests for a blank format; the shop's own format is used below with its spaces
  // intact.
  if (text::trim(settings.gstInvoiceNumberFormat).empty())
    return format_document_number(db::settings::kDefaultGstNumberFormat, settings.invoicePrefix, business_date, counter);
  std::string out = settings.gstInvoiceNumberFormat;
  replace_all(out, "MM", two_digits(static_cast<unsigned>(business_date.month())));
  replace_all(out, "DD", two_digits(static_cast<unsigned>(business_date.day())));
  std::string seq = std::to_string(counter);
  // Pads without cutting: 7 becomes "07" and 123 stays "123". In March, "G/MM/NN" with counter 7
  // gives "G/03/07".
  if (counter >= 0 && seq.size() < 2) seq.insert(0, 2 - seq.size(), '0');
  replace_all(out, "NN", seq);
  return out;
}

Result<std::optional<std::string>> assign_gst_invoice_number(db::Connection& conn,
                                                             const InvoiceDraft& draft,
                                                             const db::settings::InvoiceSettings& settings,
                                                             date::year_month_day business_date,
                                                             std::optional<std::int64_t> editing_invoice_id) {
  if (!draft.gstInvoice) return std::optional<std::string>{};
  // A typed number leaves the counter alone, even if it looks like the next of the series.
  if (!draft.gstInvoiceNo.empty()) {
    if (QX_TRY(db::invoices::is_gst_number_taken(conn, draft.gstInvoiceNo, editing_invoice_id)))
      return AppError::validation("errors.gstNumberTaken");
    return std::optional<std::string>(draft.gstInvoiceNo);
  }
  std::int64_t counter = read_counter(QX_TRY(db::settings::get_app_meta(conn, "seq_gst")));
  for (int attempt = 0; attempt < kGstNumberAttempts; ++attempt) {
    // Stops before the increment could overflow.
    if (counter == INT64_MAX) break;
    ++counter;
    std::string number = format_gst_invoice_number(settings, business_date, counter);
    // The raised counter carries into the next attempt. With 41 stored and the text for 42 taken,
    // 43 is returned and saved, so the next bill starts at 44.
    if (QX_TRY(db::invoices::is_gst_number_taken(conn, number, editing_invoice_id))) continue;
    QX_CHECK(db::settings::set_app_meta(conn, "seq_gst", std::to_string(counter)));
    return std::optional<std::string>(std::move(number));
  }
  return AppError::validation("errors.gstNumberTaken");
}

}  // namespace qalix::services::invoice
