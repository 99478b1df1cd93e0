// A counter shop whose bills are saved through save_invoice and whose stock
// comes in through adjust_stock, so the movement log and the levels agree,
// with the checks that must hold after every change of a saved bill.
#pragma once

#include <string>

#include "counter_fixture.h"
#include "db/repo/ledger.h"
#include "services/audit.h"
#include "services/invoice/create.h"
#include "services/invoice/draft.h"
#include "services/stock.h"

namespace qalix::test {

class UndoTest : public CounterTest {
 protected:
  void SetUp() override {
    CounterTest::SetUp();
    sign_in(1);
  }

  // Stock received through the stock writer (serials, when given, one per unit).
  void stock_in(std::int64_t variant, std::int64_t qty_milli, std::vector<std::string> serials = {}) {
    json input = {{"variantId", variant}, {"warehouseId", nullptr}, {"batchId", nullptr}, {"mode", "add"},
                  {"qtyMilli", qty_milli}, {"reason", "opening stock"}};
    if (!serials.empty()) input["serials"] = serials;
    auto r = h.call("adjust_stock", {{"input", input}});
    ASSERT_TRUE(r.ok()) << r;
  }

  // Saves the bill as the counter does: create_invoice in one committed
  // write transaction, by the admin.
  std::int64_t saved(const Draft& d) {
    auto db = h.state().db.lock();
    auto tx = WriteTx::begin(db.conn(), TestTx::key());
    EXPECT_TRUE(tx.ok());
    const auto now = h.now();
    auto clean = services::invoice::normalize_invoice_draft(d, true);
    EXPECT_TRUE(clean.ok());
    auto r = services::invoice::create_invoice(db.conn(), *clean, 1, Role::admin, now, format_instant(now));
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().detail());
    if (!r.ok()) return 0;
    EXPECT_TRUE(tx->commit().ok());
    return r->invoice_id;
  }
  // The ids of an invoice's lines, in line order.
  std::vector<std::int64_t> item_ids(std::int64_t invoice_id) {
    auto db = h.state().db.lock();
    auto st = db.conn().prepare("SELECT id FROM invoice_items WHERE invoice_id = ?1 ORDER BY line_no").value();
    st.bind(1, invoice_id);
    std::vector<std::int64_t> out;
    while (st.step().value()) out.push_back(st.int_at(0).value());
    return out;
  }

  static json return_input(std::int64_t invoice_id, json lines, const char* method = "cash",
                           json payment_type = nullptr, const char* reason = "wrong size") {
    return {{"invoiceId", invoice_id}, {"lines", std::move(lines)}, {"refundMethod", method},
            {"paymentTypeId", std::move(payment_type)}, {"reason", reason}};
  }
  static json line(std::int64_t item, std::int64_t qty, bool restock = true) {
    return {{"invoiceItemId", item}, {"qtyMilli", qty}, {"restock", restock}};
  }
  Answer give_back(const json& input) { return h.call("create_return", {{"input", input}}); }

  // Stock levels agree with the log, each customer's statement ends at the
  // stored balance, every loyalty balance is the sum of its postings, and the
  // audit chain verifies.
  void expect_books_consistent(const std::string& step) {
    SCOPED_TRACE(step);
    auto db = h.state().db.lock();
    auto& conn = db.conn();
    auto mismatches = services::stock::find_stock_mismatches(conn);
    ASSERT_TRUE(mismatches.ok());
    EXPECT_TRUE(mismatches->empty());
    auto st = conn.prepare("SELECT id, balance_paisa FROM customers WHERE deleted_at IS NULL").value();
    while (st.step().value()) {
      const auto id = st.int_at(0).value();
      const auto ledger = db::ledger::load_customer_ledger(conn, id).value();
      EXPECT_EQ(ledger.empty() ? 0 : ledger.back().balancePaisa, st.int_at(1).value()) << "customer " << id;
      EXPECT_EQ(db::ledger::compute_customer_balance(conn, id).value(), st.int_at(1).value()) << "customer " << id;
    }
    auto off = conn.query_int(
        "SELECT COUNT(*) FROM loyalty_accounts a WHERE a.points_balance <> "
        "(SELECT COALESCE(SUM(points), 0) FROM loyalty_transactions t WHERE t.account_id = a.id)");
    EXPECT_EQ(off.value().value_or(-1), 0);
    auto chain = services::audit::verify_audit_chain(conn);
    ASSERT_TRUE(chain.ok());
    EXPECT_TRUE(chain->ok);
  }
};

}  // namespace qalix::test
