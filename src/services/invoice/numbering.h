// The GST number of a bill: the number typed on the draft, or the next one
// of the shop's GST series. Runs inside the saving transaction, under the
// database lock; the "seq_gst" counter moves only if that transaction commits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <date/date.h>

#include "core/error.h"
#include "db/connection.h"
#include "db/repo/settings_invoice.h"
#include "services/invoice/records.h"

namespace qalix::services::invoice {

// How many taken numbers a generated GST number steps over before the save
// is refused: enough to pass numbers typed by hand, bounded so a format that
// always gives the same text cannot loop.
inline constexpr int kGstNumberAttempts = 1000;

// The GST number pattern filled for one counter value: with the shop's own
// format (trimmed not empty), "MM", then "DD", then "NN" replaced by the
// month, the day and the counter (at least two digits); otherwise
// "{PREFIX}-GST-{SEQ:5}" with the invoice prefix.
std::string format_gst_invoice_number(const db::settings::InvoiceSettings& settings, date::year_month_day business_date,
                                      std::int64_t counter);

// None for a bill that is not a GST invoice; the typed number when the draft
// has one (Validation "errors.gstNumberTaken" when a live invoice other than
// the edited one holds it); otherwise the next number of the "seq_gst"
// counter that no live invoice holds. A generated number that is taken
// advances the counter past it (at most kGstNumberAttempts numbers, then
// "errors.gstNumberTaken"), so one number typed by hand never blocks the series.
Result<std::optional<std::string>> assign_gst_invoice_number(db::Connection& conn,
                                                             const InvoiceDraft& draft,
                                                             const db::settings::InvoiceSettings& settings,
                                                             date::year_month_day business_date,
                                                             std::optional<std::int64_t> editing_invoice_id);

}  // namespace qalix::services::invoice
