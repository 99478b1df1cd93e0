// Saving a bill: its number, row, lines, payments, staff, stock and audit
// entry, and that a refused save leaves nothing behind.
#include <gtest/gtest.h>

#include "create_fixture.h"

namespace qalix::test {
namespace {

// Each test starts from the same shelf: product 1 at 50000 paisa with a cost of 30000 and 10000
// milli in stock, product 2 at 12000 with a cost of 8000 and 3000 in stock. The expected strings
// below are worked out from these numbers, so changing one here means recalculating them.
class InvoiceCreateTest : public CreateInvoiceTest {
 protected:
  // GoogleTest runs only the most derived SetUp, so the base one has to be called by hand, before
  // the products are added.
  void SetUp() override {
    CreateInvoiceTest::SetUp();
    product(1, "stock", "pcs", 50000, 30000);
    product(2, "stock", "pcs", 12000, 8000);
    stock(1, 10000);
    stock(2, 3000);
  }
};

TEST_F(InvoiceCreateTest, SavesNumberedBillWithLinesPaymentsStockAndAudit) {
  // With the counter at 41 the bill must take 42, which tells a continued sequence from one that
  // starts afresh.
  h.exec("INSERT INTO app_meta (key, value) VALUES ('seq_invoice', '41')");
  auto d = draft_of({product_line(1, 2000), product_line(2, 1000)});
  // More cash than the bill needs: 2000 milli at 50000 is 100000, plus 12000 makes 112000, so
  // 200000 tendered gives 88000 change.
  d.cashTenderedPaisa = test::amount_of(200000);
  auto r = save(d);
  ASSERT_TRUE(r.ok()) << r.error().detail();
  const auto id = std::to_string(r.value().invoice_id);

  EXPECT_EQ(rows("SELECT invoice_no, seq, business_date, total_paisa, paid_paisa, credit_paisa, change_paisa, "
                 "is_gst_invoice, gst_mode, gst_rate_bp, gst_invoice_no, edit_count, created_by, layout FROM invoices"),
            "INV-2610-00042|42|2026-10-09|112000|112000|0|88000|0|inclusive|0|null|0|1|retail");
  EXPECT_EQ(text("SELECT value FROM app_meta WHERE key = 'seq_invoice'"), "42");
  EXPECT_EQ(rows("SELECT line_no, kind, variant_id, qty_milli, unit_price_paisa, line_total_paisa, cost_paisa, "
                 "unit_factor_milli FROM invoice_items ORDER BY line_no"),
            "1|product|1|2000|50000|100000|30000|1000;2|product|2|1000|12000|12000|8000|1000");
  // The payment row holds what the bill kept, 112000, and not the 200000 handed over.
  EXPECT_EQ(rows("SELECT pt.code, p.amount_paisa FROM invoice_payments p JOIN payment_types pt ON "
                 "pt.id = p.payment_type_id"),
            "cash|112000");
  // Sales are logged as negative quantities with the balance left after each: 10000 - 2000 = 8000
  // and 3000 - 1000 = 2000. The stock levels checked next must equal these balances.
  EXPECT_EQ(rows("SELECT kind, variant_id, qty_milli, unit_cost_paisa, balance_after_milli, source_type, source_id "
                 "FROM inventory_log ORDER BY id"),
            "sale|1|-2000|30000|8000|invoice|" + id + ";sale|2|-1000|8000|2000|invoice|" + id);
  EXPECT_EQ(rows("SELECT variant_id, qty_milli FROM stock_levels ORDER BY variant_id"), "1|8000;2|2000");
  // A line sold without batch or serial number still gets one lot row for its full quantity, with
  // both ids null.
  EXPECT_EQ(rows("SELECT l.qty_milli, l.batch_id, l.serial_id FROM invoice_item_lots l ORDER BY id"),
            "2000|null|null;1000|null|null");
  EXPECT_EQ(rows("SELECT action, entity, entity_id, user_id, after_json FROM audit_log"),
            "create|invoice|" + id +
                "|1|{\"creditPaisa\":0,\"customerId\":null,\"invoiceNo\":\"INV-2610-00042\",\"lines\":2,"
                "\"paidPaisa\":112000,\"totalPaisa\":112000}");
  // Every row of one save carries the same stamp.
  EXPECT_EQ(num("SELECT COUNT(DISTINCT at) FROM (SELECT created_at AS at FROM invoices UNION ALL SELECT updated_at "
                "FROM invoices UNION ALL SELECT created_at FROM invoice_payments UNION ALL SELECT at FROM "
                "inventory_log UNION ALL SELECT created_at FROM invoice_item_lots UNION ALL SELECT at FROM audit_log)"),
            1);
}

TEST_F(InvoiceCreateTest, SequenceContinuesAfterTheHighestStoredNumber) {
  struct Case {
    const char* before;  // SQL run before the save
    const char* expected;
  };
  // The cases build on each other and their order matters: two plain saves take 1 and 2, the
  // imported row with seq 77 pushes the next to 78, and the new format carries on at 79 without
  // restarting.
  const Case cases[] = {
      {"SELECT 1", "INV-2610-00001"},
      {"SELECT 1", "INV-2610-00002"},
      // Rows imported with a higher seq than the counter.
      {"INSERT INTO invoices (uuid, invoice_no, seq, business_date, warehouse_id, created_at, updated_at) VALUES "
       "('IMP', 'OLD-77', 77, '2026-01-01', 1, '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z')",
       "INV-2610-00078"},
      {"UPDATE shop_settings SET invoice_prefix = 'SHP', invoice_number_format = '{PREFIX}/{YYYY}/{SEQ}'",
       "SHP/2026/79"},
  };
  for (const auto& c : cases) {
    h.exec(c.before);
    auto r = save(draft_of({product_line(1, 1000)}));
    ASSERT_TRUE(r.ok()) << c.expected << ": " << r.error().detail();
    // Looked up by the returned id, since earlier bills and the imported row share the table.
    EXPECT_EQ(text("SELECT invoice_no FROM invoices WHERE id = " + std::to_string(r.value().invoice_id)), c.expected);
  }
}

TEST_F(InvoiceCreateTest, RefusedSaveLeavesNothingBehind) {
  // This bill brings product 2 down from 3000 to 2000 and is the live bill that later holds the
  // typed GST number.
  ASSERT_TRUE(save(draft_of({product_line(2, 1000)})).ok());
  struct Case {
    const char* name;
    const char* setup;
    Draft draft;
    const char* key;
  };
  // Product 2 has 2000 left: the second line takes 1000, so the third asks for 2000 of the
  // remaining 1000. Either line alone would fit.
  Draft short_stock = draft_of({product_line(1, 1000), product_line(2, 1000), product_line(2, 2000)});
  Draft gst_taken = draft_of({product_line(1, 1000)});
  gst_taken.gstInvoice = true;
  gst_taken.customerId = 3;
  gst_taken.gstInvoiceNo = "GST-TYPED";
  customer(3, "company", {}, "1234567-8");
  Draft job_card = draft_of({product_line(1, 1000)});
  job_card.jobCardId = 999;
  // The drafts are copied into the array, so they must be complete by this point. Setups pile up
  // in one database, which is why the GST case first deletes the day close that would otherwise
  // refuse it.
  const Case cases[] = {
      // The third line only fails once the second one took its stock.
      {"stock runs out on a later line", "SELECT 1", short_stock, "errors.outOfStock"},
      {"closed day",
       "INSERT INTO day_closes (uuid, business_date, expected_cash_paisa, counted_cash_paisa, difference_paisa, "
       "summary_json, closed_at) VALUES ('DC', '2026-10-09', 0, 0, 0, '{}', '2026-10-09T20:00:00Z')",
       draft_of({product_line(1, 1000)}), "errors.dayClosed"},
      {"typed GST number held by a live bill",
       "DELETE FROM day_closes; UPDATE invoices SET gst_invoice_no = 'GST-TYPED'; "
       "INSERT OR REPLACE INTO business_modules (module, enabled, updated_at) VALUES ('gst', 1, '2026-01-01T00:00:00Z')",
       gst_taken,
       "errors.gstNumberTaken"},
      {"job card that does not exist", "SELECT 1", job_card, "errors.jobCardClosed"},
  };
  for (const auto& c : cases) {
    h.exec(c.setup);
    // Taken after the setup, so that only changes made by the refused save can show as a
    // difference.
    const std::string before = footprint();
    auto r = save(c.draft);
    EXPECT_EQ(key_of_save(r), c.key) << c.name;
    EXPECT_EQ(footprint(), before) << c.name;
  }
}

TEST_F(InvoiceCreateTest, StaffRowsAndLineNumbers) {
  h.exec("INSERT INTO staff (id, uuid, name, role, created_at, updated_at) VALUES "
         "(5, 'S5', 'Ali', 'service_man', '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z'), "
         "(6, 'S6', 'Bilal', 'service_man', '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z')");
  // Product 2 appears twice on purpose: the lines must stay separate and keep the draft's order,
  // not be merged or sorted by product.
  auto d = draft_of({product_line(2, 1000), product_line(1, 1000), product_line(2, 1000)});
  d.salesPersonId = 5;
  d.serviceMen = {5, 6};
  auto r = save(d);
  ASSERT_TRUE(r.ok()) << r.error().detail();
  // Staff 5 is both sales person and service man and gets one row per role, so two people make
  // three rows.
  EXPECT_EQ(rows("SELECT staff_id, role FROM invoice_staff ORDER BY role, staff_id"),
            "5|sales_person;5|service_man;6|service_man");
  EXPECT_EQ(rows("SELECT line_no, variant_id FROM invoice_items ORDER BY id"), "1|2;2|1;3|2");
}

}  // namespace
}  // namespace qalix::test
