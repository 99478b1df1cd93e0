// Customer account commands: the account statement with its ageing,
// receipts and the payback of advances with their printed receipts, opening
// balances, balance adjustments, deleting those entries, and the receivables,
// recovery and promised-payment lists. Every role reads every account and
// list; paying back an advance and the corrections (openings, adjustments,
// deletions) need a manager or an admin. Each write runs in one write
// transaction and answers what it stored, read back before COMMIT.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/state.h"
#include "core/wire.h"
#include "services/accounts.h"

namespace qalix::commands::accounts {

using services::accounts::AdjustBalanceInput;
using services::accounts::CustomerAccount;
using services::accounts::OpeningInput;
using services::accounts::PaymentInput;
using services::accounts::PaymentReceipt;
using services::accounts::PromiseRow;
using services::accounts::ReceivableRow;
using services::accounts::Receivables;
using services::accounts::RecoveryRow;

// Any signed-in user: a receipt dated today; the excess over the debt
// becomes an advance.
Result<PaymentReceipt> receive_payment(AppState& state, PaymentInput input);
// Manager or admin: pays back at most the advance held now.
Result<PaymentReceipt> refund_advance(AppState& state, PaymentInput input);
// Manager or admin: a signed correction with a reason; no money moves.
Result<CustomerAccount> adjust_balance(AppState& state, AdjustBalanceInput input);
// Manager or admin: what was owed (or held) before the shop's records began.
Result<CustomerAccount> add_opening_balance(AppState& state, OpeningInput input);
// Manager or admin: takes back an opening ("opening") or a receipt, refund
// or adjustment (its own kind) with a reason.
Result<CustomerAccount> delete_account_entry(AppState& state, std::string kind, Counted<counts::Id> id,
                                             std::string reason);
// Any signed-in user: any customer's account, deleted and merged ones too.
Result<CustomerAccount> customer_account(AppState& state, Counted<counts::Id> customer_id);
// Any signed-in user: a stored receipt, refund or adjustment, with today's balance.
Result<PaymentReceipt> payment_receipt(AppState& state, Counted<counts::Id> id);
// Any signed-in user: who owes, how much and for how long.
Result<Receivables> receivables(AppState& state);
// Any signed-in user: the receipts taken from `date_from` to `date_to`
// ("errors.dateFormat", "errors.dateRange" past 3660 days or reversed).
Result<std::vector<RecoveryRow>> recovery(AppState& state, std::string date_from, std::string date_to);
// Any signed-in user: the promised payments due within `days` (0 to 365) and
// every overdue one.
Result<std::vector<PromiseRow>> promises(AppState& state, Counted<counts::Days> days);

}  // namespace qalix::commands::accounts
