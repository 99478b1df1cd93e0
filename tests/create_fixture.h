// Saving bills as the sales commands do: a write transaction opened by hand,
// create_invoice inside it, commit on success (the transaction rolls back on
// any failure), plus small readers of what was stored.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/state.h"
#include "core/time.h"
#include "invoice_fixture.h"
#include "services/invoice/create.h"
#include "shop/shop_builder.h"
#include "test_tx.h"

namespace qalix::test {

class CreateInvoiceTest : public InvoiceShopTest {
 protected:
  void SetUp() override {
    InvoiceShopTest::SetUp();
    {
      auto conn = h.state().db.lock();
      auto id = in_setup_tx(*conn, [](db::Connection& c) {
        return add_user(c, NewUser{"Admin", "admin", Role::admin});
      });
      EXPECT_EQ(id.ok() ? *id : 0, 1);  // the bills below are saved by user 1
    }
    // 2026-10-09 in the shop's zone.
    h.set_clock("2026-10-09T08:15:00.000Z");
  }

  // Saves the draft in one committed transaction; nothing stays on failure.
  Result<services::invoice::CreatedInvoice> save(const Draft& d, Role role = Role::admin, std::int64_t user_id = 1) {
    auto db = h.state().db.lock();
    auto tx = QX_TRY(WriteTx::begin(db.conn(), TestTx::key()));
    const auto now = h.now();
    auto r = services::invoice::create_invoice(db.conn(), d, user_id, role, now, format_instant(now));
    if (r.ok()) QX_CHECK(tx.commit());
    return r;
  }
  static std::string key_of_save(const Result<services::invoice::CreatedInvoice>& r) {
    if (r.ok()) return "ok";
    return r.error().kind() == ErrorKind::ModuleOff ? "module_off" : r.error().detail();
  }

  std::int64_t num(const std::string& sql) {
    auto db = h.state().db.lock();
    return db.conn().query_int(sql).value().value_or(-999999);
  }
  std::string text(const std::string& sql) {
    auto db = h.state().db.lock();
    return db.conn().query_text(sql).value().value_or("<null>");
  }
  // Rows of a query as "a|b|c" lines joined by ";".
  std::string rows(const std::string& sql) {
    auto db = h.state().db.lock();
    auto st = db.conn().prepare(sql).value();
    std::string out;
    while (st.step().value()) {
      if (!out.empty()) out += ";";
      for (int c = 0; c < st.column_count(); ++c) {
        if (c) out += "|";
        out += st.lenient_text_at(c).value_or("null");
      }
    }
    return out;
  }
  // Counts of the rows every bill writes, to prove a failed save left none.
  std::string footprint() {
    return rows(
        "SELECT (SELECT COUNT(*) FROM invoices), (SELECT COUNT(*) FROM invoice_items), "
        "(SELECT COUNT(*) FROM invoice_payments), (SELECT COUNT(*) FROM inventory_log), "
        "(SELECT COUNT(*) FROM invoice_item_lots), (SELECT COUNT(*) FROM audit_log), "
        "(SELECT COALESCE(SUM(qty_milli), 0) FROM stock_levels), "
        "(SELECT COUNT(*) FROM loyalty_transactions), (SELECT COUNT(*) FROM coupon_redemptions), "
        "(SELECT COUNT(*) FROM staff_commissions), (SELECT COUNT(*) FROM customer_payments), "
        "(SELECT group_concat(key || '=' || value) FROM app_meta WHERE key IN ('seq_invoice', 'seq_gst'))");
  }
};

}  // namespace qalix::test
