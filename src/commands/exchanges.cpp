#include "commands/exchanges.h"

#include "core/guards.h"
#include "services/modules.h"
#include "services/returns.h"

namespace qalix::commands::exchanges {

Result<std::int64_t> exchange_value(AppState& state, std::int64_t invoice_id, std::vector<ReturnLine> lines) {
  QX_CHECK(require_permission(state, state.now(), perm::can_edit_invoice));
  auto db = state.db.lock();
  auto& conn = db.conn();
  QX_CHECK(services::modules::require_module(conn, services::modules::Module::exchanges));
  const auto invoice = QX_TRY(db::returns::load_returnable_invoice(conn, invoice_id));
  if (invoice.deleted) return AppError(ErrorKind::NotFound);
  const auto resolved = services::returns::resolve_return_lines(invoice, lines);
  return services::returns::value_of_return(conn, invoice, resolved);
}

}  // namespace qalix::commands::exchanges
