#include "services/exchanges.h"

#include "core/ulid.h"
#include "db/repo/exchanges.h"
#include "db/repo/invoice_view.h"
#include "db/repo/returns.h"
#include "services/audit.h"
#include "services/customer_balance.h"
#include "services/invoice/create.h"
#include "services/invoice/draft.h"
#include "services/modules.h"
#include "services/phone.h"
#include "services/receipt.h"
#include "services/returns.h"
#include "services/time.h"

namespace qalix::services::exchanges {

Result<std::int64_t> value_of_exchange(db::Connection& conn, std::int64_t invoice_id,
                                       const std::vector<ReturnLine>& lines) {
  // No module check: the same figure is what a plain return refunds, and the
  // return dialog shows it before the return is made in every shop.
  const auto invoice = QX_TRY(db::returns::load_returnable_invoice(conn, invoice_id));
  if (invoice.deleted) return AppError(ErrorKind::NotFound);
  return returns::value_of_return(conn, invoice, lines);
}

Result<ExchangeResult> record_exchange(db::Connection& conn, const UserPublic& user, const ExchangeInput& input,
                                       std::string_view reason, TimePoint now, std::string_view at) {
  QX_CHECK(modules::require_module(conn, modules::Module::exchanges));
  const auto original = QX_TRY(db::returns::load_returnable_invoice(conn, input.invoiceId));
  if (original.deleted) return AppError(ErrorKind::NotFound);
  if (input.draft.customerId != original.customer_id) return AppError::validation("errors.exchangeCustomer");

  // The return core checks the lines (and answers "errors.nothingToReturn"),
  // with the one check exchange_value makes of the same request.
  returns::ReturnRequest request;
  request.invoice_id = original.id;
  request.lines = input.lines;
  request.method = "exchange";
  request.reason = reason;
  const auto return_id = QX_TRY(returns::record_return(conn, user, request, now, at));
  const auto credit = QX_TRY(db::returns::load_return_total(conn, return_id));

  auto draft = QX_TRY(invoice::normalize_invoice_draft(input.draft, QX_TRY(phone::is_pk_shop(conn))));
  // The return just recorded pays for the new bill as a typed credit would:
  // a total of the lines it took back, within what one entry may hold.
  draft.exchangeCreditPaisa = QX_TRY(decltype(draft.exchangeCreditPaisa)::checked(credit));
  const auto created = QX_TRY(invoice::create_invoice(conn, draft, user.id, user.role, now, at));
  const auto total = QX_TRY(db::exchanges::load_invoice_total(conn, created.invoice_id));

  std::string settlement;
  if (created.exchange_left_paisa <= 0) {
    settlement = total > credit ? "collected" : "none";
  } else {
    settlement = input.settlement;
    if (settlement == "store_credit" && !original.customer_id)
      return AppError::validation("errors.refundNeedsCustomer");
  }
  db::exchanges::NewExchange row;
  row.uuid = new_ulid(now);
  row.original_invoice_id = original.id;
  row.return_id = return_id;
  row.new_invoice_id = created.invoice_id;
  row.difference_paisa = total - credit;
  row.settlement = settlement;
  row.business_date = QX_TRY(time::business_date_text(conn, now));
  row.at = std::string(at);
  row.user_id = user.id;
  const auto exchange_id = QX_TRY(db::exchanges::insert_exchange(conn, row));
  if (original.customer_id) QX_CHECK(customer_balance::refresh_customer_balance(conn, *original.customer_id, at));

  wire::json after = {{"differencePaisa", row.difference_paisa},
                      {"newInvoiceId", created.invoice_id},
                      {"returnId", return_id},
                      {"settlement", settlement}};
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id,
      audit::AuditEntry{"exchange", "invoice", original.id, std::nullopt, after, std::string(reason)}));

  // The answer is read back inside the transaction: what is reported is
  // exactly what was committed, never a later state.
  const auto stored = QX_TRY(db::exchanges::load_exchange(conn, exchange_id));
  ExchangeResult out;
  out.id = exchange_id;
  out.creditNote = QX_TRY(db::returns::load_return_view(conn, stored.return_id));
  out.invoice = QX_TRY(receipt::load_invoice_view(conn, stored.new_invoice_id));
  out.differencePaisa = stored.difference_paisa;
  out.settlement = stored.settlement;
  return out;
}

}  // namespace qalix::services::exchanges
