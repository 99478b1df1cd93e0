// The GST number of a bill: typed, generated from the shop's format, and
// stepping past numbers that live invoices already hold.
#include <gtest/gtest.h>

#include "db/repo/settings.h"
#include "invoice_fixture.h"
#include "services/invoice/numbering.h"

namespace qalix::test {
namespace {

class InvoiceGstNumber : public InvoiceShopTest {
 protected:
  Result<std::optional<std::string>> assign(const Draft& d, std::optional<std::int64_t> editing = std::nullopt) {
    auto db = h.state().db.lock();
    auto settings = db::settings::read_invoice_settings(db.conn()).value();
    return services::invoice::assign_gst_invoice_number(db.conn(), d, settings, today, editing);
  }
  std::optional<std::string> counter() {
    auto db = h.state().db.lock();
    return db::settings::get_app_meta(db.conn(), "seq_gst").value();
  }
  void gst_number_on(std::int64_t invoice_id, const std::string& number) {
    h.exec("UPDATE invoices SET gst_invoice_no = '" + number + "' WHERE id = " + std::to_string(invoice_id));
  }
  static Draft gst_draft(const std::string& typed = "") {
    Draft d;
    d.gstInvoice = true;
    d.gstInvoiceNo = typed;
    return d;
  }
};

TEST_F(InvoiceGstNumber, FormatsTheSeries) {
  db::settings::InvoiceSettings s;
  s.invoicePrefix = "INV";
  EXPECT_EQ(services::invoice::format_gst_invoice_number(s, today, 7), "INV-GST-00007");
  s.gstInvoiceNumberFormat = "ST/MM/DD/NN";
  EXPECT_EQ(services::invoice::format_gst_invoice_number(s, today, 7), "ST/12/13/07");
  EXPECT_EQ(services::invoice::format_gst_invoice_number(s, today, 123), "ST/12/13/123");
  s.gstInvoiceNumberFormat = "   ";
  EXPECT_EQ(services::invoice::format_gst_invoice_number(s, today, 1), "INV-GST-00001");
}

TEST_F(InvoiceGstNumber, TypedGeneratedAndTaken) {
  h.exec("UPDATE shop_settings SET invoice_prefix = 'INV', gst_invoice_number_format = ''");
  Draft plain;
  EXPECT_FALSE(assign(plain).value());
  EXPECT_FALSE(counter());

  EXPECT_EQ(assign(gst_draft()).value(), "INV-GST-00001");
  EXPECT_EQ(counter(), "1");

  // Typed numbers leave the counter alone; a live invoice's number is refused,
  // a deleted invoice's is free again, an edited invoice keeps its own.
  invoice(40, std::nullopt);
  gst_number_on(40, "TYPED-1");
  EXPECT_EQ(assign(gst_draft("TYPED-1")).error().detail(), "errors.gstNumberTaken");
  EXPECT_EQ(assign(gst_draft("TYPED-1"), 40).value(), "TYPED-1");
  EXPECT_EQ(assign(gst_draft("TYPED-2")).value(), "TYPED-2");
  EXPECT_EQ(counter(), "1");
  h.exec("UPDATE invoices SET deleted_at = '2026-12-02T00:00:00.000Z' WHERE id = 40");
  EXPECT_EQ(assign(gst_draft("TYPED-1")).value(), "TYPED-1");

  // The next two generated numbers were typed by hand on earlier bills: the
  // series steps past them instead of refusing every later bill.
  invoice(41, std::nullopt);
  invoice(42, std::nullopt);
  gst_number_on(41, "INV-GST-00002");
  gst_number_on(42, "INV-GST-00003");
  EXPECT_EQ(assign(gst_draft()).value(), "INV-GST-00004");
  EXPECT_EQ(counter(), "4");

  // A format without a counter gives one number for ever: refused once it is
  // taken, after a bounded number of tries, and the counter stays.
  h.exec("UPDATE shop_settings SET gst_invoice_number_format = 'FIXED'");
  EXPECT_EQ(assign(gst_draft()).value(), "FIXED");
  gst_number_on(41, "FIXED");
  EXPECT_EQ(assign(gst_draft()).error().detail(), "errors.gstNumberTaken");
  EXPECT_EQ(counter(), "5");

  // An unreadable counter counts as 0.
  {
    auto db = h.state().db.lock();
    ASSERT_TRUE(db::settings::set_app_meta(db.conn(), "seq_gst", "x1").ok());
  }
  h.exec("UPDATE shop_settings SET gst_invoice_number_format = ''");
  EXPECT_EQ(assign(gst_draft()).value(), "INV-GST-00001");
}

}  // namespace
}  // namespace qalix::test
