// Customer returns: credit notes, what each line refunds, how the money goes
// back, and what comes back into stock.
#include <gtest/gtest.h>

#include <algorithm>

#include "services/returns.h"
#include "undo_fixture.h"

namespace qalix::test {
namespace {

// Refunds of one line over successive partial returns: together they are the
// line's net value, never more, each return's share rounded once.
TEST(ReturnPricing, PartialRefundsAddUpToTheLine) {
  struct Case {
    // The quantity sold is in milli-units like the returns, so 3000 is three pieces. A negative
    // net value is allowed too: -300 over two pieces refunds -150 each time.
    std::int64_t net, tax, sold;
    std::vector<std::int64_t> returns;  // milli-units per return
    std::vector<std::int64_t> refunds;
    std::vector<std::int64_t> taxes;
  };
  // The expected refunds are differences between rounded running totals, not separately rounded
  // shares. For 5 over seven pieces the running totals 0.71, 1.43, 2.14, 2.86, 3.57, 4.29 and 5
  // round to 1, 1, 2, 3, 4, 4 and 5, which gives 1, 0, 1, 1, 1, 0, 1. Rounding 0.71 afresh for
  // each piece would refund 7 in all.
  const Case cases[] = {
      {1000, 0, 3000, {1000, 2000}, {333, 667}, {0, 0}},
      {1000, 0, 3000, {1000, 1000, 1000}, {333, 334, 333}, {0, 0, 0}},
      {1000, 150, 3000, {2000, 1000}, {667, 333}, {100, 50}},
      {1001, 0, 3000, {1000, 1000, 1000}, {334, 333, 334}, {0, 0, 0}},
      {5, 0, 7000, {1000, 1000, 1000, 1000, 1000, 1000, 1000}, {1, 0, 1, 1, 1, 0, 1}, {0, 0, 0, 0, 0, 0, 0}},
      {-300, 0, 2000, {1000, 1000}, {-150, -150}, {0, 0}},
  };
  for (const auto& c : cases) {
    std::int64_t returned = 0, refunded = 0, taxed = 0;
    for (std::size_t i = 0; i < c.returns.size(); ++i) {
      // The call gets what has already come back and been refunded, so the order of the returns
      // matters: 1000 over three pieces gives 333, then 334, then 333. No earlier tax is passed
      // in, only earlier quantity and refund.
      auto part = services::returns::price_return_line(c.net, c.tax, c.sold, returned, refunded, c.returns[i]);
      ASSERT_TRUE(part.ok());
      EXPECT_EQ(part->refund_paisa, c.refunds[i]) << "net " << c.net << " return " << i;
      EXPECT_EQ(part->tax_paisa, c.taxes[i]) << "net " << c.net << " return " << i;
      // The totals grow from the values the function answered, not from the table, so an early
      // wrong refund also shows in the later steps and in the closing sum.
      returned += c.returns[i];
      refunded += part->refund_paisa;
      taxed += part->tax_paisa;
    }
    // The sums must equal the line's net and tax only once the whole quantity is back. A case that
    // stops part way would skip these two checks.
    if (returned == c.sold) {
      EXPECT_EQ(refunded, c.net);
      EXPECT_EQ(taxed, c.tax);
    }
  }
}

class ReturnsTest : public UndoTest {
 protected:
  // Stock is counted in milli-units, so 10000 is ten pieces, enough for three sales of
  // three_pieces with nothing returned. Customer 7 is the default buyer in three_pieces, so it has
  // to exist before a test saves that draft.
  void SetUp() override {
    UndoTest::SetUp();
    product(1, "stock", "pcs", 400, 250);
    product(2, "service", "", 1000);
    stock_in(1, 10000);
    customer(7);
  }
  // Three pieces at 400 less 200 off the line: a net value of 1000.
  Draft three_pieces(std::optional<std::int64_t> customer_id = 7) {
    auto d = draft_of({product_line(1, 3000)});
    d.lines[0].lineDiscountPaisa = 200;
    // Passing std::nullopt makes the bill a walk-in's, which the tests use where a refund needs a
    // customer or where the name comes from the bill.
    d.customerId = customer_id;
    return d;
  }
};

TEST_F(ReturnsTest, OneThirdThenTwoThirdsRefund333And667) {
  const auto inv = saved(three_pieces());
  const auto item = item_ids(inv)[0];
  auto value = h.call("exchange_value", {{"invoiceId", inv}, {"lines", json::array({line(item, 1000)})}});
  auto first = give_back(return_input(inv, json::array({line(item, 1000)})));
  ASSERT_TRUE(first.ok()) << first;
  EXPECT_EQ(first.body["totalPaisa"], 333);
  auto second = give_back(return_input(inv, json::array({line(item, 2000)})));
  ASSERT_TRUE(second.ok()) << second;
  EXPECT_EQ(second.body["totalPaisa"], 667);
  EXPECT_EQ(second.body["items"][0]["refundPaisa"], 667);
  // An empty list of lines asks for everything still returnable. After 1000 and 2000 of the 3000
  // sold nothing is left, so the answer is an error and not a credit note for zero.
  auto third = give_back(return_input(inv, json::array()));
  EXPECT_EQ(third.message_key(), "errors.nothingToReturn");
  expect_books_consistent("after both returns");
  (void)value;
}

TEST_F(ReturnsTest, ExchangeValueMatchesWhatTheReturnRefunds) {
  // Asked before a return too, so it answers with the exchanges module off.
  const auto inv = saved(three_pieces());
  const auto item = item_ids(inv)[0];
  // One piece goes back first so that the value asked for next depends on an earlier refund: the
  // remaining two pieces are worth 1000 - 333 = 667.
  ASSERT_TRUE(give_back(return_input(inv, json::array({line(item, 1000)}))).ok());
  auto value = h.call("exchange_value", {{"invoiceId", inv}, {"lines", json::array({line(item, 2000)})}});
  ASSERT_TRUE(value.ok()) << value;
  EXPECT_EQ(value.body, 667);
  // No lines stands for all that remains, so it must give the same 667 as naming the two remaining
  // pieces.
  auto all = h.call("exchange_value", {{"invoiceId", inv}, {"lines", json::array()}});
  EXPECT_EQ(all.body, 667);
  // The two enquiries above must leave nothing behind, or this return of the last two pieces would
  // be refused or refund another sum.
  auto refunded = give_back(return_input(inv, json::array({line(item, 2000)})));
  ASSERT_TRUE(refunded.ok()) << refunded;
  EXPECT_EQ(refunded.body["totalPaisa"], value.body);
}

// The goods brought back pay for the new bill as a credit typed at the
// counter would, within what one entry may hold: a return worth the money
// limit is taken, one worth more is refused with the credit's key, and
// nothing of it is written.
TEST_F(ReturnsTest, AnExchangeCreditBeyondTheMoneyLimitIsRefused) {
  modules({"exchanges", "services"});
  // One unit is priced at exactly the money limit, so the number of units sold decides whether the
  // credit sits on the limit or above it.
  product(5, "service", "", kMaxAmountPaisa);
  // The row counts of four tables come back as one string, so a single comparison shows whether a
  // refused exchange left a return, an exchange, a new bill or an audit entry.
  const auto footprint = [&] {
    return h.rows("SELECT (SELECT COUNT(*) FROM returns), (SELECT COUNT(*) FROM exchanges), "
                  "(SELECT COUNT(*) FROM invoices), (SELECT COUNT(*) FROM audit_log)");
  };
  const auto service = [](std::int64_t variant, std::int64_t qty_milli) {
    Line l = product_line(variant, qty_milli);
    l.kind = Kind::service;
    return l;
  };
  // An empty key marks the accepted case. One unit is worth the limit itself and passes; two units
  // are worth twice the limit and must be refused.
  for (const auto& [units, key] : {std::pair{1, ""}, std::pair{2, "errors.exchange"}}) {
    SCOPED_TRACE(units);
    const auto inv = saved(draft_of({service(5, units * 1000)}));
    json input = {{"invoiceId", inv}, {"lines", json::array()}, {"reason", "changed mind"},
                  {"draft", draft_json(draft_of({service(2, 1000)}))}, {"settlement", "refunded"}};
    // Taken after the sale is saved, because that sale adds its own rows and would otherwise look
    // like a trace of the refused exchange.
    const auto before = footprint();
    const auto a = h.call("exchange", {{"input", input}});
    if (*key) {
      EXPECT_EQ(a.message_key(), key) << a;
      EXPECT_EQ(footprint(), before);
    } else {
      EXPECT_TRUE(a.ok()) << a;
      // The difference is the new bill less the credit: 1000 - kMaxAmountPaisa, a negative number
      // because the goods brought back are worth more than the new bill.
      EXPECT_EQ(h.rows("SELECT difference_paisa FROM exchanges ORDER BY id DESC LIMIT 1"),
                std::to_string(1000 - kMaxAmountPaisa) + "|\n");
    }
  }
}

TEST_F(ReturnsTest, CreditNotesAreNumberedByTheReturnsBusinessMonth) {
  set_shop_clock("2026-06-10T08:15:00.000Z");
  const auto inv = saved(three_pieces());
  // The stored value is the last number used, so the next credit note takes 42.
  h.exec("INSERT OR REPLACE INTO app_meta (key, value) VALUES ('seq_return', '41')");
  auto r = give_back(return_input(inv, json::array({line(item_ids(inv)[0], 1000)})));
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["returnNo"], "CN-2606-00042");
  set_shop_clock("2026-07-01T08:15:00.000Z");
  auto next = give_back(return_input(inv, json::array({line(item_ids(inv)[0], 1000)})));
  ASSERT_TRUE(next.ok()) << next;
  // Only the month part of the number changes with the clock. The running number goes on from 42
  // to 43 and does not restart in July.
  EXPECT_EQ(next.body["returnNo"], "CN-2607-00043");
}

TEST_F(ReturnsTest, RefundPaymentTypeMustBeMoney) {
  // Cheque is switched off here so that its refusal comes from being inactive, while store_credit
  // and exchange are refused although nothing in this test disables them.
  h.exec("UPDATE payment_types SET is_active = 0 WHERE code = 'cheque'");
  const auto inv = saved(three_pieces());
  const auto item = item_ids(inv)[0];
  struct Case {
    const char* method;
    const char* type;  // payment type code, "" = none given
    const char* key;   // "" = accepted
    const char* stored_type;
  };
  // The three accepted cases return one piece each and so use up the bill's three pieces. A
  // refused case must therefore consume nothing, and a fourth accepted case would need another
  // bill. Cash with no type given is stored as the cash type, while a type sent with an account
  // refund is dropped.
  const Case cases[] = {
      {"cash", "store_credit", "errors.paymentType", ""},
      {"cash", "exchange", "errors.paymentType", ""},
      {"cash", "cheque", "errors.paymentType", ""},
      {"cash", "card", "", "card"},
      {"cash", "", "", "cash"},
      {"account", "card", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " / " + c.type);
    json type = *c.type ? json(type_id(c.type)) : json(nullptr);
    auto r = give_back(return_input(inv, json::array({line(item, 1000)}), c.method, type));
    if (*c.key) {
      EXPECT_EQ(r.message_key(), c.key);
      // A refused return has no id in its answer, so there is no stored row to look up.
      continue;
    }
    ASSERT_TRUE(r.ok()) << r;
    // COALESCE turns a missing payment type into 0, which is what the account case expects.
    const auto stored = scalar("SELECT COALESCE(payment_type_id, 0) FROM returns WHERE id = " +
                               std::to_string(r.body["id"].get<std::int64_t>()));
    EXPECT_EQ(stored, *c.stored_type ? type_id(c.stored_type) : 0);
  }
}

// The credit note and the returns report say what happened: how the money
// went back (an exchange paid the new bill; a card refund names the card) and
// to whom (a walk-in by the name on the bill). list_returns reads the same note.
TEST_F(ReturnsTest, TheCreditNoteAndTheReportSayWhatHappened) {
  modules({"exchanges", "services"});
  struct Case {
    const char* what;
    std::optional<std::int64_t> customer;
    const char* walkin;  // the bill's walk-in name
    const char* method;  // "exchange": through the exchange command
    const char* type;    // the payment type of a cash refund, "" = none given
    json customer_name;  // on the credit note
    const char* refund_method;
    json payment_type_name;
    const char* report_customer;
    const char* report_method;
  };
  // A card or bank refund keeps "cash" as its method on the note and adds the type's name, while
  // the report shows that name in place of the method. Choosing the cash type itself adds no name.
  // An unnamed walk-in is null on the note and empty text in the report.
  const Case cases[] = {
      {"cash back", 7, "", "cash", "", "Customer", "cash", nullptr, "Customer", "cash"},
      {"cash, the cash type chosen", 7, "", "cash", "cash", "Customer", "cash", nullptr, "Customer", "cash"},
      {"by card", 7, "", "cash", "card", "Customer", "cash", "Card", "Customer", "Card"},
      {"by bank transfer", 7, "", "cash", "bank", "Customer", "cash", "Bank transfer", "Customer", "Bank transfer"},
      {"off the account", 7, "", "account", "card", "Customer", "account", nullptr, "Customer", "account"},
      {"store credit", 7, "", "store_credit", "", "Customer", "store_credit", nullptr, "Customer", "store_credit"},
      {"an exchange", 7, "", "exchange", "", "Customer", "exchange", nullptr, "Customer", "exchange"},
      {"a named walk-in", std::nullopt, "Bilal", "cash", "", "Bilal", "cash", nullptr, "Bilal", "cash"},
      {"a named walk-in by card", std::nullopt, "Bilal", "cash", "card", "Bilal", "cash", "Card", "Bilal", "Card"},
      {"a named walk-in's exchange", std::nullopt, "Bilal", "exchange", "", "Bilal", "exchange", nullptr, "Bilal",
       "exchange"},
      {"an unnamed walk-in", std::nullopt, "", "cash", "", nullptr, "cash", nullptr, "", "cash"},
  };
  // A cell with no text, or with text that is not a string, reads as empty, so an unnamed
  // walk-in's cell can be compared with "" without throwing.
  const auto text_of = [](const json& cell) {
    return cell.contains("text") && cell["text"].is_string() ? cell["text"].get<std::string>() : "";
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = three_pieces(c.customer);
    d.walkinName = c.walkin;
    const auto inv = saved(d);
    Answer a;
    // Both branches bring back the whole bill through an empty list of lines. The exchange also
    // needs a new bill, made out to the same customer or walk-in as the old one.
    if (std::string(c.method) == "exchange") {
      auto bill = draft_of({product_line(2, 1000)});
      bill.lines[0].kind = Kind::service;
      bill.customerId = c.customer;
      a = h.call("exchange", {{"input", {{"invoiceId", inv}, {"lines", json::array()}, {"reason", "other colour"},
                                         {"draft", draft_json(bill)}, {"settlement", "refunded"}}}});
    } else {
      a = give_back(return_input(inv, json::array(), c.method, *c.type ? json(type_id(c.type)) : json(nullptr)));
    }
    ASSERT_TRUE(a.ok()) << a;
    // An exchange answers with the credit note nested under creditNote, while a plain return
    // answers with the note itself.
    const json note = std::string(c.method) == "exchange" ? a.body.at("creditNote") : a.body;
    // The fallback "absent" applies only when the key is missing, so an expected null proves that
    // the key is present and holds null.
    EXPECT_EQ(note.value("customerName", json("absent")), c.customer_name);
    EXPECT_EQ(note.value("refundMethod", json("absent")), c.refund_method);
    EXPECT_EQ(note.value("paymentTypeName", json("absent")), c.payment_type_name);
    // The payment type's name follows the method it qualifies.
    std::vector<std::string> keys;
    // This relies on the json type keeping insertion order. With sorted keys paymentTypeName would
    // come before refundMethod and the check below would fail.
    for (const auto& [key, value] : note.items()) keys.push_back(key);
    const auto method_at = std::find(keys.begin(), keys.end(), "refundMethod");
    ASSERT_NE(method_at, keys.end());
    // refundMethod must not be the last key, or reading the next element would run past the end.
    ASSERT_NE(method_at + 1, keys.end());
    EXPECT_EQ(*(method_at + 1), "paymentTypeName");
    auto listed = h.call("list_returns", {{"invoiceId", inv}});
    ASSERT_TRUE(listed.ok()) << listed;
    ASSERT_EQ(listed.body.size(), 1u);
    // The whole object is compared, so a field that only one of the two commands fills in fails
    // here.
    EXPECT_EQ(listed.body[0], note);

    // This test sets no clock of its own, so the fixture's date has to fall in December 2026 for
    // the return to be in the report.
    auto report = h.call("run_report", {{"id", "returns"}, {"filter", {{"dateFrom", "2026-12-01"}, {"dateTo", "2026-12-31"}}}});
    ASSERT_TRUE(report.ok()) << report;
    const json* row = nullptr;
    // The report also holds the returns of earlier rounds, so the row is found by its credit note
    // number. The pointer refers into report, which outlives its use.
    for (const auto& r : report.body["rows"])
      if (text_of(r[1]) == note.value("returnNo", "")) row = &r;
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(text_of((*row)[3]), c.report_customer);
    EXPECT_EQ(text_of((*row)[4]), c.report_method);
  }
}

TEST_F(ReturnsTest, RefusedLinesAndMethods) {
  const auto inv = saved(three_pieces());
  const auto walkin = saved(three_pieces(std::nullopt));
  const auto item = item_ids(inv)[0];
  const auto other = item_ids(walkin)[0];
  struct Case {
    const char* what;
    json input;
    const char* key;
  };
  // Each input has one thing wrong. The repeated line asks for two pieces in all, which the three
  // sold would cover, so the repetition itself is what is refused. 1500 also fits within 3000 and
  // fails only for splitting a piece.
  const Case cases[] = {
      {"same line twice", return_input(inv, json::array({line(item, 1000), line(item, 1000)})),
       "errors.returnQuantity"},
      {"zero", return_input(inv, json::array({line(item, 0)})), "errors.returnQuantity"},
      {"more than sold", return_input(inv, json::array({line(item, 4000)})), "errors.returnQuantity"},
      {"line of another invoice", return_input(inv, json::array({line(other, 1000)})), "errors.returnQuantity"},
      {"half a piece", return_input(inv, json::array({line(item, 1500)})), "errors.wholeUnits"},
      {"walk-in to account", return_input(walkin, json::array(), "account"), "errors.refundNeedsCustomer"},
      {"walk-in to store credit", return_input(walkin, json::array(), "store_credit"), "errors.refundNeedsCustomer"},
      {"short reason", return_input(inv, json::array(), "cash", nullptr, "no"), "errors.reasonRequired"},
      {"the method only an exchange writes", return_input(inv, json::array(), "exchange"), "errors.exchange"},
      {"no such invoice", return_input(999, json::array()), "errors.notFound"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(give_back(c.input).message_key(), c.key) << c.what;
  }
  // The counts cover all the cases together: no refusal may leave a return row or a stock
  // movement.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM returns"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM inventory_log WHERE kind = 'return_in'"), 0);
}

TEST_F(ReturnsTest, DamagedGoodsStayOutOfStockAndAccountRefundLowersTheBalance) {
  modules({"credit"});
  auto d = three_pieces();
  // Nothing is paid, so the customer owes the full 1000 before the first return.
  d.payInFull = false;  // all on credit
  const auto inv = saved(d);
  const auto item = item_ids(inv)[0];
  // Read after the sale, so it is the level with the three pieces already gone.
  const auto before = scalar("SELECT qty_milli FROM stock_levels WHERE variant_id = 1");
  // The false marks the piece as not to be restocked; the refund is still the ordinary 333 for one
  // piece of three.
  auto r = give_back(return_input(inv, json::array({line(item, 1000, false)}), "account"));
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["items"][0]["restock"], false);
  EXPECT_EQ(scalar("SELECT qty_milli FROM stock_levels WHERE variant_id = 1"), before);
  // An account refund is taken off what is owed: 1000 - 333 leaves 667.
  EXPECT_EQ(scalar("SELECT balance_paisa FROM customers WHERE id = 7"), 1000 - 333);
  // The second piece is returned intact, so stock rises by exactly 1000 and the damaged piece
  // stays out of the count.
  auto intact = give_back(return_input(inv, json::array({line(item, 1000)}), "store_credit"));
  ASSERT_TRUE(intact.ok()) << intact;
  EXPECT_EQ(scalar("SELECT qty_milli FROM stock_levels WHERE variant_id = 1"), before + 1000);
  auto listed = h.call("list_returns", {{"invoiceId", inv}});
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed.body.size(), 2u);
  // The second entry is the later return, so the list runs from oldest to newest.
  EXPECT_EQ(listed.body[1]["refundMethod"], "store_credit");
  expect_books_consistent("after the returns");
}

// Each return takes back its share of the line's commission, worked out
// from the sale's own commission row each time, so the shares add up to it.
TEST_F(ReturnsTest, ReturnsReverseTheCommissionProRata) {
  modules({"commission"});
  h.exec("INSERT INTO staff (id, uuid, name, created_at, updated_at) VALUES (1, 'S1', 'Fitter', 'x', 'x')");
  // The commission is a fixed 150 for each piece, so selling three earns 450.
  product(4, "stock", "pcs", 1200, 1000, ", commission_kind, commission_value", ", 'fixed', 150");
  stock_in(4, 3000);
  auto d = draft_of({product_line(4, 3000)});
  d.serviceMen = {1};
  const auto inv = saved(d);
  const auto item = item_ids(inv)[0];
  // The end of the query is shared by the checks below, which put a select list before it and
  // further conditions after it. It limits them to this one staff member and invoice line.
  const std::string of_line =
      " FROM staff_commissions WHERE staff_id = 1 AND invoice_item_id = " + std::to_string(item);
  ASSERT_EQ(scalar("SELECT SUM(amount_paisa)" + of_line), 450);
  // The clock is set after the sale so that the reversals must carry the date of the return.
  set_shop_clock("2026-12-14T08:15:00.000Z");
  sign_in(1);
  ASSERT_TRUE(give_back(return_input(inv, json::array({line(item, 1000)}))).ok());
  ASSERT_TRUE(give_back(return_input(inv, json::array({line(item, 2000)}))).ok());
  // One piece of three takes back 450 / 3 = 150, and the other two take back 300, each as its own
  // negative row.
  EXPECT_EQ(scalar("SELECT COUNT(*)" + of_line + " AND amount_paisa = -150 AND business_date = '2026-12-14'"), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*)" + of_line + " AND amount_paisa = -300 AND business_date = '2026-12-14'"), 1);
  // The sale's own row must stay unmarked for this to be 0: 450 - 150 - 300. If a return set
  // reversed_at on it, the sum would be -450.
  EXPECT_EQ(scalar("SELECT SUM(amount_paisa)" + of_line + " AND reversed_at IS NULL"), 0);
  // Three distinct identifiers mean that the sale's row and the two reversals share none.
  EXPECT_EQ(scalar("SELECT COUNT(DISTINCT uuid)" + of_line), 3);
}

// A serial holding list separators comes back whole: in the draft of the
// saved invoice and into stock on return, named as it was sold.
TEST_F(ReturnsTest, SerialsWithSeparatorsStayWhole) {
  modules({"serials"});
  product(3, "stock", "pcs", 5000, 3000, ", is_serialized", ", 1");
  // Between them the two serials hold a comma, a semicolon and a bar, so splitting on any of these
  // would break one of them.
  const std::vector<std::string> serials = {"IMEI 1,2", "A;B|C"};
  stock_in(3, 2000, serials);
  // Two pieces must give two serial rows; a serial cut at a separator would raise the count.
  ASSERT_EQ(scalar("SELECT COUNT(*) FROM serials WHERE variant_id = 3 AND status = 'in_stock'"), 2);
  auto d = draft_of({product_line(3, 2000)});
  d.lines[0].serials = serials;
  d.customerId = 7;
  const auto inv = saved(d);
  auto draft = h.call("invoice_draft", {{"id", inv}});
  ASSERT_TRUE(draft.ok()) << draft;
  EXPECT_EQ(draft.body["lines"][0]["serials"], json(serials));
  json back = line(item_ids(inv)[0], 1000);
  // One piece comes back, so one serial is named, and it decides which of the two sold pieces
  // returns to stock.
  back["serials"] = {"A;B|C"};
  auto r = give_back(return_input(inv, json::array({back})));
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["items"][0]["serials"], json::array({"A;B|C"}));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM serials WHERE status = 'in_stock' AND serial = 'A;B|C'"), 1);
  // The serial that was not named stays sold, so the return did not release the whole line.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM serials WHERE status = 'sold' AND serial = 'IMEI 1,2'"), 1);
  expect_books_consistent("after the serial came back");
}

}  // namespace
}  // namespace qalix::test
