// The rules of workshop job cards: saving a card (checks, estimate,
// numbering, lines), its work and estimate statuses, cancelling, the job
// board, the bill draft a finished card gives the counter, the labour
// commission rate, and the card's tie to the bill it goes home with.
//
// Everything here runs on the caller's connection under the database lock;
// the writers run inside the caller's write transaction (which has passed the
// write gate) and roll back as a whole on error. The card writes check the
// job_cards module themselves and append their audit entries (all but the
// work status). The invoice side calls deliver_with_invoice and
// release_invoice; no other module writes job cards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/amount.h"
#include "core/counted.h"
#include "core/error.h"
#include "core/quantity.h"
#include "core/session.h"
#include "core/time.h"
#include "core/lenient_record.h"
#include "core/wire.h"
#include "db/connection.h"
#include "db/repo/jobcards.h"
#include "db/repo/settings_invoice.h"
#include "services/guards.h"
#include "services/invoice/records.h"

namespace qalix::services::jobcards {

using db::jobcards::CheckItem;
using db::jobcards::JobCardView;
using db::jobcards::JobRow;

// ---- records the commands take ----

struct JobPart {
  Counted<counts::Id> variantId = 0;
  Quantity<"errors.jobCard"> qtyMilli;
  Amount<"errors.jobCard"> pricePaisa;
  std::string notes;
  bool operator==(const JobPart&) const = default;
};
QX_RECORD(JobPart, "src/commands/jobcards", variantId, qtyMilli, pricePaisa, notes)

struct JobLabour {
  std::string description;
  std::optional<Counted<counts::Id>> mechanicStaffId;
  Quantity<"errors.labourLine"> hoursMilli;
  Amount<"errors.labourLine"> amountPaisa;
  bool operator==(const JobLabour&) const = default;
};
QX_RECORD(JobLabour, "src/commands/jobcards", description, mechanicStaffId, hoursMilli, amountPaisa)
QX_LENIENT_RECORD(JobLabour, R"({"mechanicStaffId": null})")

struct JobCardInput {
  Counted<counts::Id> customerId = 0;
  Counted<counts::Id> vehicleId = 0;
  std::optional<Counted<counts::Km>> odometerKm;
  std::string fuelLevel;
  std::string complaints;
  std::vector<CheckItem> checklist;
  std::vector<JobPart> parts;
  std::vector<JobLabour> labour;
  std::optional<Counted<counts::Id>> mechanicStaffId;
  std::optional<Counted<counts::Position>> bay;
  // "YYYY-MM-DD" with an optional "THH:MM" or "THH:MM:SS".
  std::optional<std::string> promisedAt;
  std::string notes;
  // The version of the stored card the form was read from (its view's
  // `version`); absent for a new card. A save over a card changed since is
  // refused ("errors.jobCardSavedSince").
  std::optional<std::string> version;
  bool operator==(const JobCardInput&) const = default;
};
QX_RECORD(JobCardInput, "src/commands/jobcards", customerId, vehicleId, odometerKm, fuelLevel, complaints, checklist,
          parts, labour, mechanicStaffId, bay, promisedAt, notes, version)
QX_LENIENT_RECORD(JobCardInput, R"({"odometerKm": null, "mechanicStaffId": null, "bay": null, "promisedAt": null,
  "version": null})")

inline constexpr std::int64_t kMaxOdometerKm = 5'000'000;
inline constexpr std::int64_t kMaxBay = 50;
inline constexpr std::int64_t kMaxCommissionBp = 10'000;

// ---- pure rules ----

// Whether `status` is a working state ("open", "in_progress", "ready").
bool is_working_status(std::string_view status);
// Whether `status` is a decision on the estimate ("pending", "approved", "rejected").
bool is_estimate_decision(std::string_view status);
// Whether `text` is a promised time the board can order: "YYYY-MM-DD" of a
// real date, optionally followed by "THH:MM" or "THH:MM:SS".
bool is_promised_time(std::string_view text);
// The estimate of the lines: Σ mul_div_round(qty, price, 1000) + Σ labour.
// "errors.jobCard" when the parts sum leaves 64 bits, "errors.labourLine"
// when the labour (or the whole) does.
Result<std::int64_t> compute_estimate(const std::vector<JobPart>& parts, const std::vector<JobLabour>& labour);
// The bill's service men: the labour mechanics in order, then the card's
// mechanic; repeats dropped; at most two.
std::vector<std::int64_t> pick_service_men(const JobCardView& card);
// The bill draft of a card (the card's content, the shop's price mode and
// dock stations).
invoice::InvoiceDraft build_invoice_draft(const JobCardView& card, const db::settings::InvoiceSettings& settings);

// ---- commands' work ----

// Creates (no id) or rewrites a card and answers it as stored. Checks in
// order: the module ("module_off"), the vehicle's owner
// ("errors.vehicleOwner"), the mechanic ("errors.staffGone"), odometer, bay
// and promised time ("errors.jobCard"), each part ("errors.jobCard"), each
// labour line ("errors.staffGone", "errors.labourLine"), the checklist
// ("errors.jobCard"; a name over 100 characters "errors.tooLong"), the
// estimate's range; then NotFound / "errors.jobCardClosed" /
// "errors.jobCardSavedSince" (a form read before the card's last change) for
// an update and the text limits ("errors.tooLong").
Result<JobCardView> save_job_card(db::Connection& conn, const UserPublic& user, std::optional<std::int64_t> id,
                                  const JobCardInput& input, TimePoint now, std::string_view at);
// Moves a working card among the working states (`status` already checked);
// "errors.jobCardClosed" for any other card. No audit entry.
Result<JobCardView> set_job_status(db::Connection& conn, const UserPublic& user, std::int64_t id,
                                   std::string_view status, std::string_view at);
// Records the customer's decision (`status` already checked); NotFound for no live card.
Result<JobCardView> set_job_estimate(db::Connection& conn, const UserPublic& user, std::int64_t id,
                                     std::string_view status, std::string_view at);
// Cancels a live card without a bill for `why` (already checked);
// "errors.jobCardClosed" for an invoiced one.
Result<JobCardView> cancel_job_card(db::Connection& conn, const UserPublic& user, std::int64_t id,
                                    std::string_view why, std::string_view at);
// What cancel_job_card would be refused with now, by the same check; the
// module off or not found as it answers. Writes nothing.
Result<guards::Refusal> job_card_cancel_refusal(db::Connection& conn, std::int64_t id);
// Stores the labour commission rate (0..10000, already checked) and answers it.
Result<std::int64_t> set_labour_commission(db::Connection& conn, const UserPublic& user, std::int64_t bp,
                                           std::string_view at);

// ---- reads ----

// Today's board at `now` for the typed search `q`; "module_off" when off.
Result<std::vector<JobRow>> job_board(db::Connection& conn, std::string_view q, TimePoint now);
// The bill draft of a working card; "errors.jobCardClosed" for a closed one.
Result<invoice::InvoiceDraft> job_card_draft(db::Connection& conn, std::int64_t id);

// ---- the invoice side ----

// Delivers the card with the bill; "errors.jobCardClosed" when the card is
// missing, deleted, cancelled or delivered with another bill.
Status deliver_with_invoice(db::Connection& conn, std::int64_t card_id, std::int64_t invoice_id,
                            std::string_view at);
// The bill is deleted or being rewritten: its card goes back to "ready".
Status release_invoice(db::Connection& conn, std::int64_t invoice_id, std::string_view at);

}  // namespace qalix::services::jobcards
