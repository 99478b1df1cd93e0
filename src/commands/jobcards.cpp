/*
 * Puts the sign-in and the cheap input checks in front of the job card services. A write reads the
 * clock once, checks the caller and any status, reason or rate, and then makes one service call in
 * a write transaction. A read checks the session, takes the database lock and holds it while the
 * answer is loaded.
 */
#include "commands/jobcards.h"

#include "commands/guards.h"
#include "commands/registry/write_tx.h"
#include "core/validate.h"
#include "db/repo/settings.h"

namespace qalix::commands::jobcards {

// The card's content is not examined here; `input` reaches the service as received. The service
// gets the same instant twice, as the time point `now` and as the text `at`.
Result<JobCardView> save_job_card(AppState& state, std::optional<Counted<counts::Id>> id, JobCardInput input) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_session(state, now));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<JobCardView> {
    return services::jobcards::save_job_card(conn, user, id, input, now, at);
  });
}

Result<JobCardView> set_job_status(AppState& state, Counted<counts::Id> id, std::string status) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_session(state, now));
  // Tested after the session, so a signed-out caller gets the session's error even when the status
  // is wrong too.
  if (!services::jobcards::is_working_status(status)) return AppError::validation("errors.jobCard");
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<JobCardView> {
    return services::jobcards::set_job_status(conn, user, id, status, at);
  });
}

Result<JobCardView> set_job_estimate(AppState& state, Counted<counts::Id> id, std::string status) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_session(state, now));
  // A different set of words from set_job_status: "approved" passes here and is refused there,
  // while "ready" is the other way round. Both refusals carry the same key.
  if (!services::jobcards::is_estimate_decision(status)) return AppError::validation("errors.jobCard");
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<JobCardView> {
    return services::jobcards::set_job_estimate(conn, user, id, status, at);
  });
}

Result<JobCardView> cancel_job_card(AppState& state, Counted<counts::Id> id, std::string reason) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_session(state, now));
  // The service receives `why`, the text require_reason gives back, rather than the raw `reason`.
  const std::string why = QX_TRY(require_reason(reason));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<JobCardView> {
    return services::jobcards::cancel_job_card(conn, user, id, why, at);
  });
}

Result<JobCardView> get_job_card(AppState& state, Counted<counts::Id> id) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return db::jobcards::load_job_card_view(db.conn(), id);
}

Result<std::vector<JobRow>> job_board(AppState& state, std::string q) {
  const TimePoint now = state.now();
  QX_CHECK(require_session(state, now));
  auto db = state.db.lock();
  // The instant that passed the session check also goes to the board, so "finished today" is
  // judged by the same clock reading.
  return services::jobcards::job_board(db.conn(), q, now);
}

Result<InvoiceDraft> job_card_draft(AppState& state, Counted<counts::Id> id) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return services::jobcards::job_card_draft(db.conn(), id);
}

Result<std::int64_t> labour_commission(AppState& state) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  // The value is a whole number of basis points: 250 stands for 2.5 %.
  return db::settings::read_setting_int(db.conn(), db::settings::IntSetting::labour_commission_bp);
}

Result<std::int64_t> set_labour_commission(AppState& state, Counted<counts::BasisPoints> bp) {
  const TimePoint now = state.now();
  // The admin check comes before the range check, so other users learn nothing about the rate they
  // sent.
  auto user = QX_TRY(require_admin(state, now));
  // Both ends are allowed. With a limit of 10000, 0 (nothing) and 10000 (the full labour amount)
  // pass, while -1 and 10001 are refused before a transaction starts.
  if (bp < 0 || bp > services::jobcards::kMaxCommissionBp) return AppError::validation("errors.commission");
  const std::string at = format_instant(now);

  // A business setting like any other: behind the write gate.
  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::int64_t> {
    return services::jobcards::set_labour_commission(conn, user, bp, at);
  });
}

}  // namespace qalix::commands::jobcards
