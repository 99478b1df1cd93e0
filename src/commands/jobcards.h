// Workshop job card commands: saving a card, its work and estimate statuses,
// cancelling, reading one card and the job board, the counter's bill draft
// of a finished card, and the labour commission rate. Any signed-in user
// works with cards; only an admin sets the rate. The card writes and the
// board need the job_cards module; every write runs in one write
// transaction and answers what it stored, read back before COMMIT.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/state.h"
#include "db/repo/jobcards.h"
#include "services/invoice/records.h"
#include "services/jobcards.h"

namespace qalix::commands::jobcards {

using db::jobcards::CheckItem;
using db::jobcards::JobCardView;
using db::jobcards::JobLabourView;
using db::jobcards::JobPartView;
using db::jobcards::JobRow;
using services::invoice::InvoiceDraft;
using services::jobcards::JobCardInput;
using services::jobcards::JobLabour;
using services::jobcards::JobPart;

// Creates (no id) or rewrites a working card; answers it as stored.
Result<JobCardView> save_job_card(AppState& state, std::optional<Counted<counts::Id>> id, JobCardInput input);
// "open", "in_progress" or "ready" ("errors.jobCard" otherwise, before any
// database work) on a working card ("errors.jobCardClosed" otherwise).
Result<JobCardView> set_job_status(AppState& state, Counted<counts::Id> id, std::string status);
// "pending", "approved" or "rejected" ("errors.jobCard" otherwise).
Result<JobCardView> set_job_estimate(AppState& state, Counted<counts::Id> id, std::string status);
// Closes a card that has no bill, the reason appended to its notes.
Result<JobCardView> cancel_job_card(AppState& state, Counted<counts::Id> id, std::string reason);
Result<JobCardView> get_job_card(AppState& state, Counted<counts::Id> id);
// The cards being worked on and those finished today, promised first.
Result<std::vector<JobRow>> job_board(AppState& state, std::string q);
// The unsaved bill of a working card, for the counter.
Result<InvoiceDraft> job_card_draft(AppState& state, Counted<counts::Id> id);
// The rate in basis points paid on labour to the line's mechanic.
Result<std::int64_t> labour_commission(AppState& state);
// Admin only; 0..10000 ("errors.commission").
Result<std::int64_t> set_labour_commission(AppState& state, Counted<counts::BasisPoints> bp);

}  // namespace qalix::commands::jobcards
