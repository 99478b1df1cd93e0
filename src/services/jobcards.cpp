/*
 * Runs the life of a workshop job card: saving, status changes, the estimate decision, cancelling,
 * the board, and the invoice draft made from a card. A card stays editable and billable while its
 * status is a working one; job_card_draft builds the draft, deliver_with_invoice ties the card to
 * the bill, and release_invoice acts on the bill's id. The functions here hold the rules and the
 * order of steps, and leave the rows to db::jobcards. Several make more than one write and open no
 * transaction, so the caller must hold one if a failure midway is to leave nothing behind.
 */
#include "services/jobcards.h"

#include <algorithm>

#include "core/arith.h"
#include "core/plate.h"
#include "core/search.h"
#include "core/text.h"
#include "core/ulid.h"
#include "core/validate.h"
#include "db/repo/settings.h"
#include "services/audit.h"
#include "services/modules.h"
#include "services/numbering.h"
#include "services/time.h"

namespace qalix::services::jobcards {

// A stored job card read back into the card that is edited (see StoredKey).
struct StoredJobCardRows {
  // Needed for the from_stored calls in build_invoice_draft, which turn a stored card's quantities
  // and prices into draft values.
  static constexpr StoredKey key() { return {}; }
};

namespace {

constexpr std::string_view kJobNoPattern = "JC-{YY}{MM}-{SEQ:5}";
constexpr std::size_t kMaxCheckName = 100;

AppError job_card_error() { return AppError::validation("errors.jobCard"); }
AppError closed_error() { return AppError::validation("errors.jobCardClosed"); }

// No id passes, as a mechanic is optional. A given one must be active at the time of this save, so
// saving an older card again fails once its mechanic no longer is.
Status require_active_staff(db::Connection& conn, std::optional<std::int64_t> staff_id) {
  if (staff_id && !QX_TRY(db::jobcards::staff_is_active(conn, *staff_id)))
    return AppError::validation("errors.staffGone");
  return {};
}

// Reads exactly `n` digits starting at `from`. The caller must have tested the length, as s[i] is
// not checked against the end. On failure `out` may hold a partly read number.
bool digits(std::string_view s, std::size_t from, std::size_t n, int max, int& out) {
  out = 0;
  for (std::size_t i = from; i < from + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return out <= max;
}

bool valid_check_state(std::string_view s) { return s == "ok" || s == "attention" || s == "na"; }

// The checks of the Part's order that need the database or the whole input,
// up to the estimate; answers the estimate.
Result<std::int64_t> check_input(db::Connection& conn, const JobCardInput& in) {
  // An empty answer and a vehicle of another customer give the same refusal.
  const auto owner = QX_TRY(db::jobcards::live_vehicle_owner(conn, in.vehicleId));
  if (!owner || *owner != in.customerId) return AppError::validation("errors.vehicleOwner");
  QX_CHECK(require_active_staff(conn, in.mechanicStaffId));

  // Optional fields are tested only when present. An odometer reading of 0 is accepted, a bay of 0
  // is not.
  if (in.odometerKm && (*in.odometerKm < 0 || *in.odometerKm > kMaxOdometerKm)) return job_card_error();
  if (in.bay && (*in.bay < 1 || *in.bay > kMaxBay)) return job_card_error();
  // The board orders by the promised time as text, so only one form is kept.
  if (in.promisedAt && !is_promised_time(*in.promisedAt)) return job_card_error();

  for (const auto& p : in.parts) {
    // A price of 0 passes, a quantity of 0 does not. With the labour test below, this keeps the
    // estimate from going negative.
    if (!QX_TRY(db::jobcards::is_stock_part(conn, p.variantId)) || p.qtyMilli < 1 || p.pricePaisa < 0)
      return job_card_error();
  }
  for (const auto& l : in.labour) {
    QX_CHECK(require_active_staff(conn, l.mechanicStaffId));
    QX_CHECK(require_text(l.description, 120, "errors.labourLine"));
    if (l.hoursMilli < 0 || l.amountPaisa < 0) return AppError::validation("errors.labourLine");
  }
  for (const auto& c : in.checklist) {
    if (!valid_check_state(c.state)) return job_card_error();
    // Refused control characters share the message for names that are too long.
    if (text::char_count(c.name) > kMaxCheckName || text::has_refused_control(c.name)) return AppError::validation("errors.tooLong");
  }
  // Comes last because the sum relies on the quantities, prices and amounts tested above.
  return compute_estimate(in.parts, in.labour);
}

}  // namespace

// Both save_job_card and job_card_draft ask here, so a status added to this list becomes editable
// and billable at once.
bool is_working_status(std::string_view s) { return s == "open" || s == "in_progress" || s == "ready"; }

bool is_estimate_decision(std::string_view s) { return s == "pending" || s == "approved" || s == "rejected"; }

// The length picks the form: 10 characters for a date, 16 with hours and minutes, 19 with seconds
// too. Settling the length first keeps the indexing below within the text. A space in place of the
// T, a zone suffix or an hour of 24 is refused.
bool is_promised_time(std::string_view text) {
  if (text.size() < 10 || !time::parse_date(text.substr(0, 10))) return false;
  if (text.size() == 10) return true;
  if (text.size() != 16 && text.size() != 19) return false;
  int v = 0;
  if (text[10] != 'T' || !digits(text, 11, 2, 23, v) || text[13] != ':' || !digits(text, 14, 2, 59, v)) return false;
  return text.size() == 16 || (text[16] == ':' && digits(text, 17, 2, 59, v));
}

// Each part line is rounded on its own before it is added. 2500 milli-units at 400 make 1000, and
// labour of 750 brings the estimate to 1750. Labour counts by its amount; the hours play no part.
// An overflow is refused with the error of the group that caused it.
Result<std::int64_t> compute_estimate(const std::vector<JobPart>& parts, const std::vector<JobLabour>& labour) {
  std::int64_t parts_sum = 0;
  for (const auto& p : parts) {
    auto line = mul_div_round(p.qtyMilli, p.pricePaisa, 1000);
    if (!line || __builtin_add_overflow(parts_sum, *line, &parts_sum)) return job_card_error();
  }
  std::int64_t total = parts_sum;
  for (const auto& l : labour)
    if (__builtin_add_overflow(total, l.amountPaisa.value(), &total)) return AppError::validation("errors.labourLine");
  return total;
}

// Mechanics of the labour lines come first, in line order, then the card's own, without repeats
// and at most two. Labour by 7, 7 and 9 on a card of 4 gives 7 and 9; labour by 7 alone gives 7
// and 4.
std::vector<std::int64_t> pick_service_men(const JobCardView& card) {
  std::vector<std::int64_t> order;
  for (const auto& l : card.labour)
    if (l.mechanicStaffId) order.push_back(*l.mechanicStaffId);
  if (card.mechanicStaffId) order.push_back(*card.mechanicStaffId);
  std::vector<std::int64_t> taken;
  for (auto id : order) {
    if (taken.size() == 2) break;
    if (std::find(taken.begin(), taken.end(), id) == taken.end()) taken.push_back(id);
  }
  return taken;
}

// Maps a loaded card to a draft without touching the database. It does not look at the status;
// job_card_draft tests that before calling.
invoice::InvoiceDraft build_invoice_draft(const JobCardView& card, const db::settings::InvoiceSettings& settings) {
  invoice::InvoiceDraft d;
  d.layout = industries::PosLayout::service;
  d.customerId = card.customerId;
  d.vehicleId = card.vehicleId;
  d.odometerKm = card.odometerKm;
  const bool editable = settings.priceEditMode == "editable";
  for (const auto& p : card.parts) {
    invoice::DraftLine line;
    line.kind = invoice::LineKind::product;
    line.variantId = p.variantId;
    line.qtyMilli = decltype(line.qtyMilli)::from_stored(StoredJobCardRows::key(), p.qtyMilli);
    // The card's price goes onto the bill only when prices may be edited. Otherwise the field is
    // left unset here, so a part may be billed at a price other than the one in the estimate.
    if (editable) line.unitPricePaisa = decltype(line.unitPricePaisa)::from_stored(
        StoredJobCardRows::key(), p.pricePaisa);
    d.lines.push_back(std::move(line));
  }
  for (const auto& l : card.labour) {
    invoice::DraftLine line;
    line.kind = invoice::LineKind::service;
    // Labour is billed as one unit at its full amount, whatever the hours: 1000 milli-units at
    // 45000 paisa come to 45000.
    line.qtyMilli = 1000;
    line.unitPricePaisa = decltype(line.unitPricePaisa)::from_stored(StoredJobCardRows::key(), l.amountPaisa);
    line.description = l.description;
    // Falls back to the card's mechanic, who may be missing as well; the line then names nobody.
    line.staffId = l.mechanicStaffId ? l.mechanicStaffId : card.mechanicStaffId;
    d.lines.push_back(std::move(line));
  }
  d.payInFull = true;
  const auto men = pick_service_men(card);
  d.serviceMen.assign(men.begin(), men.end());
  // A bay beyond the configured stations is dropped rather than refused: with 4 stations, bay 5
  // leaves the field unset and the card can still be drafted.
  if (card.bay && *card.bay <= settings.dockStations) d.dockStation = card.bay;
  d.notes = card.jobNo;
  d.jobCardId = card.id;
  return d;
}

// Creates a card when `id` is empty, otherwise overwrites that card and leaves its number alone.
// Module and input checks come before the first write. When an update carries no version, the test
// for a stale form is skipped and the last save wins.
Result<JobCardView> save_job_card(db::Connection& conn, const UserPublic& user, std::optional<std::int64_t> id,
                                  const JobCardInput& input, TimePoint now, std::string_view at) {
  QX_CHECK(modules::require_module(conn, modules::Module::job_cards));
  db::jobcards::CardContent content;
  // The estimate is worked out from the very lines being saved, so the card and its lines agree.
  content.estimate_paisa = QX_TRY(check_input(conn, input));
  content.customer_id = input.customerId;
  content.vehicle_id = input.vehicleId;
  content.odometer_km = input.odometerKm;
  content.checklist_json = db::jobcards::checklist_json(input.checklist);
  content.mechanic_staff_id = input.mechanicStaffId;
  content.bay = input.bay;
  content.promised_at = input.promisedAt;

  // Kept as a step of its own so that a missing, closed or since-changed card is reported before a
  // text that is too long. Both branches must run it before they write `content`, or these three
  // fields would not carry the input.
  auto limit_texts = [&]() -> Status {
    content.fuel_level = QX_TRY(limit_text(input.fuelLevel, 20));
    content.complaints = QX_TRY(limit_text(input.complaints, 1000));
    content.notes = QX_TRY(limit_text(input.notes, 500));
    return {};
  };

  std::int64_t card_id = 0;
  if (id) {
    const auto status = QX_TRY(db::jobcards::live_card_status(conn, *id));
    // An empty status means there is no live card with this id, which is told apart from a closed
    // one.
    if (!status) return AppError(ErrorKind::NotFound);
    if (!is_working_status(*status)) return closed_error();
    // A form read before the card's last change would overwrite it.
    if (input.version && *input.version != QX_TRY(db::jobcards::card_version(conn, *id)))
      return AppError::validation("errors.jobCardSavedSince");
    QX_CHECK(limit_texts());
    QX_CHECK(db::jobcards::update_card(conn, *id, content, at, user.id));
    // Lines are replaced, not merged: the old ones go here and the input's are inserted below. The
    // input must therefore carry the full list, as a line left out is lost.
    QX_CHECK(db::jobcards::delete_card_lines(conn, *id));
    card_id = *id;
  } else {
    // The business day, not the calendar date of `now`, dates the card and goes into its number.
    const auto day = QX_TRY(time::compute_business_date(conn, now));
    const auto seq = QX_TRY(numbering::next_sequence(conn, numbering::Series::job_card));
    const auto job_no = numbering::format_document_number(kJobNoPattern, "", day, seq);
    QX_CHECK(limit_texts());
    card_id = QX_TRY(db::jobcards::insert_card(conn, new_ulid(now), job_no, seq, time::format_date(day), content, at,
                                                user.id));
  }

  // Both branches meet here with `card_id` set. Part notes are limited only now, after the card
  // row is written, so a refusal at this point needs the caller's transaction to undo that row.
  for (const auto& p : input.parts) {
    const auto notes = QX_TRY(limit_text(p.notes, 200));
    QX_CHECK(db::jobcards::insert_part_line(conn, card_id, p.variantId, p.qtyMilli, p.pricePaisa, notes));
  }
  for (const auto& l : input.labour)
    QX_CHECK(db::jobcards::insert_labour_line(conn, card_id, text::trim(l.description), l.mechanicStaffId, l.hoursMilli,
                                               l.amountPaisa));

  // Read back once the lines are in, so that the answer and the audit entry show what was stored,
  // including the number, which the update branch has not read.
  auto view = QX_TRY(db::jobcards::load_job_card_view(conn, card_id));
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id,
      audit::AuditEntry{"save", "job_card", card_id, std::nullopt,
                        wire::json{{"estimatePaisa", view.estimatePaisa}, {"jobNo", view.jobNo}}, std::nullopt}));
  return view;
}

// The database call decides whether the change is allowed: its false becomes the closed error,
// while a fault is passed on as it is. Unlike a save, an estimate decision or a cancel, this adds
// no audit entry.
Result<JobCardView> set_job_status(db::Connection& conn, const UserPublic& user, std::int64_t id,
                                   std::string_view status, std::string_view at) {
  QX_CHECK(modules::require_module(conn, modules::Module::job_cards));
  if (!QX_TRY(db::jobcards::set_work_status(conn, id, status, at, user.id))) return closed_error();
  return db::jobcards::load_job_card_view(conn, id);
}

// The audit entry follows the write, so a decision that fails to be stored is not recorded.
Result<JobCardView> set_job_estimate(db::Connection& conn, const UserPublic& user, std::int64_t id,
                                     std::string_view status, std::string_view at) {
  QX_CHECK(modules::require_module(conn, modules::Module::job_cards));
  QX_CHECK(db::jobcards::set_estimate_status(conn, id, status, at, user.id));
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id,
      audit::AuditEntry{"estimate", "job_card", id, std::nullopt, wire::json{{"estimate", status}}, std::nullopt}));
  return db::jobcards::load_job_card_view(conn, id);
}

namespace {

// The card a cancel would take; the module off or not found as the cancel answers.
Result<JobCardView> card_to_cancel(db::Connection& conn, std::int64_t id) {
  // Tested before the card is read, so with the module off the answer is the same whether or not
  // the card exists.
  QX_CHECK(modules::require_module(conn, modules::Module::job_cards));
  return db::jobcards::load_job_card_view(conn, id);
}

// A card billed already is closed for good.
guards::Refusal cancel_refusal(const JobCardView& card) {
  // Judged by the link to an invoice, not by the status. An empty Refusal means the cancel may go
  // ahead.
  if (card.invoiceId) return guards::Refusal{"errors.jobCardClosed"};
  return guards::Refusal{};
}

}  // namespace

// Tells in advance whether a cancel would be refused, and changes nothing. It shares both helpers
// with cancel_job_card, so the two agree as long as the card is not changed in between.
Result<guards::Refusal> job_card_cancel_refusal(db::Connection& conn, std::int64_t id) {
  return cancel_refusal(QX_TRY(card_to_cancel(conn, id)));
}

// The card is read before the write because the audit entry needs the status it had until now. The
// refusal is tested here again, so callers need not have asked job_card_cancel_refusal first.
Result<JobCardView> cancel_job_card(db::Connection& conn, const UserPublic& user, std::int64_t id,
                                    std::string_view why, std::string_view at) {
  const auto before = QX_TRY(card_to_cancel(conn, id));
  QX_CHECK(guards::refuse(cancel_refusal(before)));
  QX_CHECK(db::jobcards::cancel_card(conn, id, why, at, user.id));
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id,
      audit::AuditEntry{"cancel", "job_card", id, wire::json(before.status), std::nullopt, std::string(why)}));
  return db::jobcards::load_job_card_view(conn, id);
}

// Does not ask for the job card module, unlike saving or cancelling a card. The answer is the
// value passed in, not one read back.
Result<std::int64_t> set_labour_commission(db::Connection& conn, const UserPublic& user, std::int64_t bp,
                                           std::string_view at) {
  QX_CHECK(db::settings::write_labour_commission(conn, bp, at));
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id,
      audit::AuditEntry{"labour_commission", "settings", 1, std::nullopt, wire::json{{"bp", bp}}, std::nullopt}));
  return bp;
}

Result<std::vector<JobRow>> job_board(db::Connection& conn, std::string_view q, TimePoint now) {
  QX_CHECK(modules::require_module(conn, modules::Module::job_cards));
  db::jobcards::BoardQuery query;
  query.today = QX_TRY(time::business_date_text(conn, now));
  query.day_start = QX_TRY(time::business_day_start_text(conn, now));
  const auto typed = cap_search_text(q);
  // Search text that cap_search_text does not accept gives an empty board, while empty text sets
  // no filter at all.
  if (!typed) return std::vector<JobRow>{};
  if (!typed->empty()) {
    // The same text goes in twice, as a pattern and as a normalized plate key, so that load_board
    // can match on either.
    query.pattern = make_like_pattern(*typed);
    query.plate_key = plate::normalize_plate(*typed).key;
  }
  return db::jobcards::load_board(conn, query);
}

// Writes nothing; the card is tied to a bill only by deliver_with_invoice. The status test keeps a
// card that is no longer being worked on from being drafted, and the settings are those in force
// at this moment.
Result<invoice::InvoiceDraft> job_card_draft(db::Connection& conn, std::int64_t id) {
  const auto card = QX_TRY(db::jobcards::load_job_card_view(conn, id));
  if (!is_working_status(card.status)) return closed_error();
  const auto settings = QX_TRY(db::settings::read_invoice_settings(conn));
  return build_invoice_draft(card, settings);
}

// Takes the invoice's id, so it runs once the bill has one. A card the database call will not
// deliver becomes an error rather than a quiet success, which lets the caller give up the bill.
Status deliver_with_invoice(db::Connection& conn, std::int64_t card_id, std::int64_t invoice_id,
                            std::string_view at) {
  if (!QX_TRY(db::jobcards::deliver_with_invoice(conn, card_id, invoice_id, at))) return closed_error();
  return {};
}

// Starts from the bill, so the caller needs no card id; the database answer is passed on
// unchanged.
Status release_invoice(db::Connection& conn, std::int64_t invoice_id, std::string_view at) {
  return db::jobcards::release_invoice(conn, invoice_id, at);
}

}  // namespace qalix::services::jobcards
