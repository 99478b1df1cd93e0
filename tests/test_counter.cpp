// The counter's commands that need no saved invoice: its context, held bills,
// the receipt check's key, the invoice number format and the preview.
#include <gtest/gtest.h>

#include <functional>

#include "core/plate.h"
#include "counter_fixture.h"
#include "services/receipt.h"

namespace qalix::test {
namespace {

class Counter : public CounterTest {};

// ---- counter context

TEST_F(Counter, ContextGivesAdminEveryFlagAndOthersTheirOwnRow) {
  // Whatever the admin's own row says, an admin holds everything.
  h.exec("UPDATE user_permissions SET can_edit_invoice = 0, max_discount_kind = 'amount', max_discount_value = 500 "
         "WHERE user_id IN (1, 3)");
  // User 3 now has editing off, reports on and a limit of 500, so the two flags differ and neither
  // can stand in for the other.
  h.exec("UPDATE user_permissions SET can_see_reports = 1 WHERE user_id = 3");
  struct Case {
    std::int64_t user;
    bool edit, reports;
    std::string limit_kind;
    std::int64_t limit;
  };
  for (const Case& c : {Case{1, true, true, "none", 0}, Case{3, false, true, "amount", 500}}) {
    sign_in(c.user);
    auto r = h.call("pos_context");
    ASSERT_TRUE(r.ok()) << r;
    const auto& p = r.body["permissions"];
    EXPECT_EQ(p["canEditInvoice"], c.edit) << c.user;
    EXPECT_EQ(p["canSeeReports"], c.reports) << c.user;
    EXPECT_EQ(p["maxDiscountKind"], c.limit_kind) << c.user;
    EXPECT_EQ(p["maxDiscountValue"], c.limit) << c.user;
  }
  // The loop ends signed in as user 3, and this step relies on that. A user other than an admin
  // whose permission row is missing gets not_found, not a set of default rights.
  h.exec("DELETE FROM user_permissions WHERE user_id = 3");
  EXPECT_EQ(h.call("pos_context").code(), "not_found");
}

TEST_F(Counter, ContextListsOnlyWhatTheCounterMayChoose) {
  h.exec("UPDATE payment_types SET is_active = 0 WHERE code = 'card'");
  // The inactive service has the lower sort order, so it would come first if the list were not
  // filtered.
  h.exec("INSERT INTO free_services (uuid, name, sort_order, is_active, created_at, updated_at) VALUES "
         "('F1', 'Air check', 2, 1, 'x', 'x'), ('F2', 'Old wash', 1, 0, 'x', 'x')");
  // The two rows that must appear are inserted as bilal, then Asad, and expected the other way
  // round, so insertion order does not pass. S3 is still active but deleted and S4 is inactive,
  // which tests each exclusion on its own. Only Asad is linked to a user, hence one userName and
  // one null.
  h.exec("INSERT INTO staff (uuid, name, role, user_id, is_active, created_at, updated_at, deleted_at) VALUES "
         "('S1', 'bilal', 'mechanic', NULL, 1, 'x', 'x', NULL), ('S2', 'Asad', 'washer', 3, 1, 'x', 'x', NULL), "
         "('S3', 'Gone', 'washer', NULL, 1, 'x', 'x', 'x'), ('S4', 'Resting', 'washer', NULL, 0, 'x', 'x', NULL)");
  h.exec("UPDATE shop_settings SET additional_text_caption = 'Table', gst_rate_bp = 1700");
  sign_in(3);
  auto r = h.call("pos_context");
  ASSERT_TRUE(r.ok()) << r;
  for (const auto& t : r.body["paymentTypes"]) EXPECT_TRUE(t["isActive"].get<bool>()) << t;
  // The loop above would also pass on an empty list; comparing with the table's own count rules
  // that out without fixing the number of seeded types.
  EXPECT_EQ(r.body["paymentTypes"].size(), scalar("SELECT COUNT(*) FROM payment_types WHERE is_active = 1"));
  ASSERT_EQ(r.body["freeServices"].size(), 1u);
  EXPECT_EQ(r.body["freeServices"][0]["name"], "Air check");
  ASSERT_EQ(r.body["staff"].size(), 2u);
  EXPECT_EQ(r.body["staff"][0]["data"]["name"], "Asad");
  EXPECT_EQ(r.body["staff"][0]["userName"], "Till");
  EXPECT_EQ(r.body["staff"][1]["data"]["name"], "bilal");
  EXPECT_TRUE(r.body["staff"][1]["userName"].is_null());
  EXPECT_EQ(r.body["additionalTextCaption"], "Table");
  EXPECT_EQ(r.body["settings"]["additionalTextCaption"], "Table");
  EXPECT_EQ(r.body["gstRateBp"], 1700);
  // Pins the number of settings sent to the counter: a field added to that record or taken from it
  // must change this figure too.
  EXPECT_EQ(r.body["settings"].size(), 26u);

  h.exec("UPDATE payment_types SET is_active = 0");
  h.exec("UPDATE free_services SET is_active = 0");
  h.exec("UPDATE staff SET is_active = 0");
  // With nothing left to choose, each list must be an empty array; a null or a missing key would
  // fail the comparisons below.
  r = h.call("pos_context");
  EXPECT_EQ(r.body["paymentTypes"], json::array());
  EXPECT_EQ(r.body["freeServices"], json::array());
  EXPECT_EQ(r.body["staff"], json::array());
}

TEST_F(Counter, ContextDateFollowsTheBusinessDayStart) {
  // The day starts at 06:00 local time, so 00:30 on 13 December still belongs to the 12th, and
  // 06:30 belongs to the 13th.
  h.exec("UPDATE shop_settings SET timezone = 'Asia/Karachi', business_day_start_hour = 6");
  sign_in(2);
  struct Case {
    const char* clock;
    const char* today;
  };
  // 00:30 and 06:30 in Karachi (UTC+5).
  for (const Case& c : {Case{"2026-12-12T19:30:00.000Z", "2026-12-12"}, Case{"2026-12-13T01:30:00.000Z", "2026-12-13"}}) {
    h.set_clock(c.clock);
    auto r = h.call("pos_context");
    ASSERT_TRUE(r.ok()) << r;
    EXPECT_EQ(r.body["today"], c.today) << c.clock;
  }
}

// ---- held bills

// The counter's payload of a parked bill: the draft, the payment mode and
// the cash received.
std::string held_payload(const services::invoice::InvoiceDraft& d = {}) {
  return json{{"draft", wire::to_json(d)}, {"split", nullptr}, {"tendered", nullptr}}.dump();
}
// A held payload of exactly `bytes` bytes (blanks after the JSON).
std::string held_payload_of(std::size_t bytes) {
  std::string p = held_payload();
  // Blanks after the JSON leave it readable, so size is the one thing that changes. The target
  // must be at least as long as the payload itself, since resize would otherwise cut the JSON
  // short.
  p.resize(bytes, ' ');
  return p;
}

TEST_F(Counter, HeldBillLimitsCountPayloadBytesAndLabelCharacters) {
  sign_in(3);
  // 200,001 bytes in far fewer characters: the bill's notes in Arabic alef.
  Draft arabic;
  const std::size_t base = held_payload(arabic).size();
  // Each alef takes two bytes in UTF-8, so the loop stops at 200,000 or 200,001 bytes, depending
  // on whether the empty payload's length is even or odd. The resize below then adds at most one
  // blank. The text holds roughly 100,000 characters, so a limit counted in characters would let
  // it through.
  for (std::size_t i = 0; base + 2 * (i + 1) <= 200001; ++i) arabic.notes += "\xd8\xa7";
  std::string two_byte = held_payload(arabic);
  ASSERT_GE(two_byte.size(), 200000u);
  two_byte.resize(200001, ' ');
  struct Case {
    std::string label, payload, error;
  };
  // The payload passes at 200,000 bytes and fails at 200,001; the label passes at 60 characters
  // and fails at 61. The label with two blanks on either side is 64 characters as sent, and passes
  // because it is trimmed before it is counted.
  const Case cases[] = {
      {"Table 4", held_payload_of(200000), ""},
      {"Table 4", held_payload_of(200001), "errors.tooLong"},
      {"Table 4", two_byte, "errors.tooLong"},
      {std::string(60, 'L'), held_payload(), ""},
      {"  " + std::string(60, 'L') + "  ", held_payload(), ""},
      {std::string(61, 'L'), held_payload(), "errors.tooLong"},
      // The payload is tested first.
      {std::string(61, 'L'), held_payload_of(200001), "errors.tooLong"},
  };
  for (const auto& c : cases) {
    // Bills accepted by earlier cases stay in the table, so each case compares with the count just
    // before it.
    const auto before = scalar("SELECT COUNT(*) FROM held_bills");
    auto r = h.call("hold_bill", {{"label", c.label}, {"payload", c.payload}});
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << r;
      EXPECT_EQ(scalar("SELECT COUNT(*) FROM held_bills"), before + 1);
    } else {
      EXPECT_EQ(r.message_key(), c.error);
      EXPECT_EQ(scalar("SELECT COUNT(*) FROM held_bills"), before);
    }
  }
}

// A parked bill is the bill it holds: its payload reads as the counter's
// draft with its payment mode, and no text in it carries a control
// character; anything else is refused and nothing is stored.
TEST_F(Counter, AHeldBillMustBeTheBillItHolds) {
  sign_in(3);
  auto with = [](const std::function<void(Draft&)>& change) {
    Draft d;
    change(d);
    return held_payload(d);
  };
  // A draft that is complete except for its lines, to show that a missing key is refused and not
  // filled with a default.
  json no_lines = wire::to_json(Draft{});
  no_lines.erase("lines");
  const std::string draft = wire::to_json(Draft{}).dump();
  const std::pair<std::string, std::string> refused[] = {
      {"an escape sequence in the notes", with([](Draft& d) { d.notes = "ok\x1b[2Jthen"; })},
      {"a NUL in the walk-in name", with([](Draft& d) { d.walkinName = std::string("Ali\0", 4); })},
      {"a C1 control in a payment's reference",
       with([](Draft& d) {
         services::invoice::PaymentLine p;
         p.reference = "ref\xc2\x9b";
         d.payments.push_back(p);
       })},
      {"a control character in a key", R"({"draft": )" + draft + R"(, "split": null, "tendered": null, "x\u0007": 1})"},
      {"not JSON", "parked at table 4"},
      {"JSON with text after it", held_payload() + " x"},
      {"an empty object", "{}"},
      {"lines without a draft", R"({"lines": []})"},
      {"the draft alone", draft},
      {"a draft without its lines", json{{"draft", no_lines}, {"split", nullptr}, {"tendered", nullptr}}.dump()},
      {"a split that is no list of payments", R"({"draft": )" + draft + R"(, "split": "cash", "tendered": null})"},
      {"cash received as a fraction", R"({"draft": )" + draft + R"(, "split": null, "tendered": 10.5})"},
  };
  for (const auto& [what, payload] : refused) {
    SCOPED_TRACE(what);
    // Whatever is wrong with the shape or the text, the answer is this one key. The count below is
    // absolute, so this loop has to run before the accepted payloads are stored.
    EXPECT_EQ(h.call("hold_bill", {{"label", "Table 4"}, {"payload", payload}}).message_key(), "errors.tooLong");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM held_bills"), 0);
  }
  // What the counter parks: on account with the total (a total of many
  // lines may pass the limit of one typed amount), split with cash received,
  // and notes on several lines.
  const std::string accepted[] = {
      R"({"draft": )" + draft + R"(, "split": [], "tendered": null, "totalPaisa": 12000})",
      R"({"draft": )" + draft + R"(, "split": [], "tendered": null, "totalPaisa": 25000000000})",
      R"({"draft": )" + draft +
          R"(, "split": [{"paymentTypeId": 1, "amountPaisa": 500, "reference": "slip 7"}], "tendered": 5000})",
      with([](Draft& d) { d.notes = "first line\n\tsecond line"; }),
  };
  for (const auto& payload : accepted) {
    auto r = h.call("hold_bill", {{"label", "Table 4"}, {"payload", payload}});
    ASSERT_TRUE(r.ok()) << r << payload;
    // The answer lists the held bills with the newest last, and the text must equal what was sent,
    // not a rewritten form of the same JSON.
    EXPECT_EQ(r.body.back()["payloadJson"], payload);
  }
}

// A parked bill's amounts and quantities are read as the bill's own: one beyond the limit
// is refused with the key its save would answer, and nothing is stored; the
// limit itself parks.
TEST_F(Counter, AHeldBillsAmountBeyondTheLimitAnswersWithItsKey) {
  sign_in(3);
  json base = {{"draft", wire::to_json(Draft{})}, {"split", json::array()}, {"tendered", nullptr}};
  // One complete line here and one complete payment below give the index 0 in the pointers
  // something to land on. Each case then changes a single number in a record that is otherwise
  // whole.
  base["draft"]["lines"] = json::array({wire::to_json(Line{})});
  base["split"] = json::array({wire::to_json(services::invoice::PaymentLine{})});
  struct Case {
    const char* pointer;
    const char* key;
    std::int64_t most = kMaxAmountPaisa;
  };
  const Case cases[] = {
      {"/draft/lines/0/qtyMilli", "errors.quantity", kMaxQtyMilli},
      {"/draft/lines/0/unitPricePaisa", "errors.price"},
      {"/draft/lines/0/lineDiscountPaisa", "errors.price"},
      {"/draft/shippingPaisa", "errors.price"},
      {"/draft/payments", "errors.paymentAmount"},
      {"/draft/cashTenderedPaisa", "errors.paymentAmount"},
      {"/draft/collectPreviousPaisa", "errors.collectPrevious"},
      {"/split/0/amountPaisa", "errors.paymentAmount"},
      {"/tendered", "errors.paymentAmount"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pointer);
    // Both sides of the limit are tried: the limit itself must be stored, and one more must be
    // refused with the key of that field, not the general one for a malformed payload.
    for (const std::int64_t v : {c.most, c.most + 1}) {
      json payload = base;
      // This case replaces the whole list with one complete payment, while the others reach a
      // single number through their pointer. The string_view makes the comparison one of text; two
      // char pointers would compare addresses.
      if (std::string_view(c.pointer) == "/draft/payments")
        payload["draft"]["payments"] = json::array({{{"paymentTypeId", 1}, {"amountPaisa", v}, {"reference", ""}}});
      else
        payload[json::json_pointer(c.pointer)] = v;
      const auto before = scalar("SELECT COUNT(*) FROM held_bills");
      auto r = h.call("hold_bill", {{"label", "Table 4"}, {"payload", payload.dump()}});
      if (v == c.most) {
        EXPECT_TRUE(r.ok()) << r;
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM held_bills"), before + 1);
      } else {
        EXPECT_EQ(r.message_key(), c.key) << r;
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM held_bills"), before);
      }
    }
  }
}

TEST_F(Counter, HeldBillsComeBackExactlyOnceAndLeaveNoAuditTrail) {
  // Sign-ins and sign-outs are left out of the count, so changing user between the two readings
  // cannot disturb it.
  const char* kAudit = "SELECT COUNT(*) FROM audit_log WHERE action NOT IN ('login', 'logout')";
  const auto audit = scalar(kAudit);
  sign_in(3);
  // The doubled blank before split, the extra key and the padded note would not all survive
  // reading and rewriting the JSON, so they show that the stored text is returned byte for byte.
  const std::string payload =
      R"({"draft": )" + wire::to_json(Draft{}).dump() + R"(,  "split": null, "tendered": null, "note": "  spaces kept  "})";
  auto first = h.call("hold_bill", {{"label", "  Mr Khan  "}, {"payload", payload}});
  ASSERT_TRUE(first.ok()) << first;
  sign_in(2);
  auto second = h.call("hold_bill", {{"label", "   "}, {"payload", held_payload()}});
  ASSERT_TRUE(second.ok()) << second;
  // The answer to the manager's hold also lists the till user's earlier bill, oldest first. The
  // label of blanks is trimmed to an empty one and accepted.
  ASSERT_EQ(second.body.size(), 2u);
  EXPECT_EQ(second.body[0]["label"], "Mr Khan");
  EXPECT_EQ(second.body[0]["payloadJson"], payload);
  EXPECT_EQ(second.body[0]["createdByName"], "Till");
  EXPECT_EQ(second.body[0]["createdAt"], format_instant(h.now()));
  EXPECT_EQ(second.body[1]["label"], "");
  EXPECT_EQ(second.body[1]["createdByName"], "Manager");

  // Any user sees and takes any user's bill.
  const auto id = second.body[0]["id"].get<std::int64_t>();
  // Taking a bill answers with the same record the list showed and removes it, so a second take of
  // that id finds nothing. The manager is signed in here and the bill is the till user's.
  auto taken = h.call("take_held", {{"id", id}});
  ASSERT_TRUE(taken.ok()) << taken;
  EXPECT_EQ(taken.body, second.body[0]);
  EXPECT_EQ(h.call("take_held", {{"id", id}}).code(), "not_found");
  auto list = h.call("list_held");
  ASSERT_EQ(list.body.size(), 1u);
  EXPECT_EQ(list.body[0], second.body[1]);

  // A bill without a creator must stay in the list with a null name; a lookup that needed a
  // matching user would lose the row.
  h.exec("UPDATE held_bills SET created_by = NULL");
  EXPECT_TRUE(h.call("list_held").body[0]["createdByName"].is_null());
  EXPECT_EQ(scalar(kAudit), audit);
}

TEST_F(Counter, HoldingWorksOnAClosedDay) {
  sign_in(1);
  ASSERT_TRUE(h.call("close_day", {{"input", {{"businessDate", nullptr}, {"countedPaisa", 0},
                                              {"denominations", nullptr}, {"note", ""}}}})
                  .ok());
  sign_in(3);
  EXPECT_TRUE(h.call("hold_bill", {{"label", "late"}, {"payload", held_payload()}}).ok());
}

// ---- receipt key and invoice numbers

TEST_F(Counter, VerifyingWithoutTheShopKeyIsAFaultNotAnEmptyKey) {
  sign_in(3);
  const std::string message = "ZUQ1|INV-1|2026-12-13|100";
  // A code signed under the empty key must not pass for this shop's.
  const std::string forged = message + "|" + services::receipt::sign_receipt_message("", message);
  auto r = h.call("verify_invoice_code", {{"code", forged}});
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_FALSE(r.body["genuine"].get<bool>());
  // The same code is sent twice. While the shop's key is stored the command succeeds and answers
  // that the code is not genuine; once the row is gone it fails with internal, so a missing key is
  // never reported as a verdict on the code.
  h.exec("DELETE FROM app_meta WHERE key = 'receipt_secret'");
  EXPECT_EQ(h.call("verify_invoice_code", {{"code", forged}}).code(), "internal");
}

TEST_F(Counter, InvoiceNumberFormatMayNotHoldTheCodeSeparator) {
  sign_in(1);
  auto settings = h.call("invoice_settings").body;
  struct Case {
    const char* format;
    const char* error;
  };
  // The separator divides the fields of a receipt code: ZUQ1|INV-1|2026-12-13|100 has four, and a
  // number such as INV|1 would make it five. An empty error stands for success, where
  // message_key() is empty.
  for (const Case& c : {Case{"{PREFIX}|{SEQ:5}", "errors.numberFormat"}, Case{"|{SEQ:5}", "errors.numberFormat"},
                        Case{"{PREFIX}-{YY}{MM}-{SEQ:5}", ""}}) {
    settings["invoiceNumberFormat"] = c.format;
    auto r = h.call("save_invoice_settings", {{"input", settings}});
    EXPECT_EQ(r.message_key(), c.error) << c.format << r;
  }
  // The last case left a valid format in settings, so the prefix is the one thing wrong here. It
  // is tested apart because the format inserts it into the number.
  settings["invoicePrefix"] = "IN|V";
  EXPECT_EQ(h.call("save_invoice_settings", {{"input", settings}}).message_key(), "errors.invoicePrefix");
}

// ---- preview

TEST_F(Counter, LineDiscountFollowsTheDiscountsOnEachLineSetting) {
  product(1, "stock", "pcs", 1000);
  stock(1, 10000);
  sign_in(1);
  // Quantities are in thousandths: 2000 is two pieces at 1000 paisa, and the discount of 150
  // brings 2000 down to 1850.
  auto d = draft_of({product_line(1, 2000)});
  d.lines[0].lineDiscountPaisa = 150;
  auto settings = h.call("invoice_settings").body;
  // The flag the settings screen does not show is set against the one it does, both ways round.
  for (const bool on : {true, false}) {
    settings["itemizedDiscounts"] = on;
    settings["productBasedDiscounts"] = !on;
    ASSERT_TRUE(h.call("save_invoice_settings", {{"input", settings}}).ok());
    auto shown = preview(d);
    // Preview and save get the same draft under the same settings and must agree, in the total
    // when the discount is allowed and in the error key when it is not.
    auto saved = h.call("save_invoice", {{"draft", draft_json(d)}});
    if (on) {
      ASSERT_TRUE(shown.ok()) << shown;
      EXPECT_EQ(shown.body["totals"]["lineDiscountPaisa"], 150);
      EXPECT_EQ(shown.body["totals"]["totalPaisa"], 1850);
      ASSERT_TRUE(saved.ok()) << saved;
      EXPECT_EQ(saved.body["invoice"]["totalPaisa"], 1850);
    } else {
      EXPECT_EQ(shown.message_key(), "errors.lineDiscountOff");
      EXPECT_EQ(saved.message_key(), "errors.lineDiscountOff");
    }
  }
  // Only the round with the setting on stored an invoice; the refused save left nothing behind.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM invoices"), 1);
}


TEST_F(Counter, PreviewOfAWalkInShortPaymentWarnsAndShowsTheCredit) {
  product(1, "stock", "pcs", 1000);
  stock(1, 10000);
  sign_in(3);
  auto d = draft_of({product_line(1, 2000)});
  d.payInFull = false;
  d.payments = {{type_id("cash"), 1500, ""}};
  // Counted after the sign-in, so a rise could come only from the preview, which must write
  // neither an audit row nor an invoice.
  const auto audit = scalar("SELECT COUNT(*) FROM audit_log");
  auto r = preview(d);
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["totals"]["totalPaisa"], 2000);
  // Two pieces cost 2000 and 1500 is paid, so 500 is left as credit. With no earlier balance, the
  // balance after is 500 as well.
  EXPECT_EQ(r.body["payments"]["creditPaisa"], 500);
  EXPECT_EQ(r.body["previousBalancePaisa"], 0);
  EXPECT_EQ(r.body["balanceAfterPaisa"], 500);
  // The shop sells on no credit at all (its credit sales are off): that, not the walk-in, is what keeps the rest.
  EXPECT_EQ(r.body["warnings"], json::parse(R"([{"line": 0, "key": "pos.creditSalesOff"}])"));
  EXPECT_TRUE(r.body["loyaltyPointsAvailable"].is_null());
  // Every key is there, nulls included, in the record's order.
  std::vector<std::string> keys;
  // Names and order are both compared, so a field added to the preview's record must be added here
  // in its place.
  for (auto it = r.body.begin(); it != r.body.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"lines", "totals", "payments", "previousBalancePaisa",
                                            "balanceAfterPaisa", "warnings", "nextDueKm", "expectedVisitDate",
                                            "loyaltyPointsEarned", "loyaltyPointsAvailable", "exchangeUsedPaisa",
                                            "exchangeLeftPaisa"}));
  EXPECT_TRUE(r.body["nextDueKm"].is_null());
  EXPECT_TRUE(r.body["lines"][0]["stockMilli"].is_number());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM audit_log"), audit);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM invoices"), 0);
}

TEST_F(Counter, PreviewBalanceAfterAddsStoreCreditAndTakesTheCollection) {
  product(1, "stock", "pcs", 1000);
  stock(1, 10000);
  customer(5);
  // A negative balance is money the shop holds for the customer, and spending it as store credit
  // moves the balance up towards zero.
  opening(5, -3000);  // an advance of 30 rupees
  modules({"credit"});
  sign_in(3);
  const auto cash = type_id("cash"), store = type_id("store_credit");
  struct Case {
    bool pay_in_full;
    std::vector<services::invoice::PaymentLine> payments;
    std::int64_t collect;
    std::int64_t after;
  };
  // The bill is 1000 each time. In the first case 400 of store credit and 600 in cash cover it,
  // and −3000 + 400 gives −2600. Cash alone settles the bill without touching the balance, so the
  // last case stays at −3000.
  const Case cases[] = {
      // 400 of the advance spent: the balance moves from −3000 to −2600.
      {false, {{store, 400, ""}, {cash, 600, ""}}, 0, -2600},
      // Paid in full: a store-credit line left in the payments does not count.
      {true, {{store, 400, ""}}, 0, -3000},
      {false, {{cash, 1000, ""}}, 0, -3000},
  };
  for (const auto& c : cases) {
    auto d = draft_of({product_line(1, 1000)});
    d.customerId = 5;
    d.payInFull = c.pay_in_full;
    d.payments = c.payments;
    d.collectPreviousPaisa = test::amount_of(c.collect);
    auto r = preview(d);
    ASSERT_TRUE(r.ok()) << r;
    EXPECT_EQ(r.body["previousBalancePaisa"], -3000);
    EXPECT_EQ(r.body["balanceAfterPaisa"], c.after) << r.body["payments"];
  }
  // Without a store-credit type the sum is 0.
  h.exec("UPDATE payment_types SET code = 'store_credit_old' WHERE code = 'store_credit'");
  auto d = draft_of({product_line(1, 1000)});
  d.customerId = 5;
  auto r = preview(d);
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["balanceAfterPaisa"], -3000);
}

TEST_F(Counter, PreviewLoyaltyAndExchangeFigures) {
  product(1, "stock", "pcs", 2000);
  stock(1, 10000);
  customer(5);
  sign_in(3);
  auto d = draft_of({product_line(1, 1000)});
  d.customerId = 5;
  module_off("loyalty");
  // Null means the loyalty module is off; with the module on, a customer who has earned nothing
  // gets 0. The two must stay distinct.
  EXPECT_TRUE(preview(d).body["loyaltyPointsAvailable"].is_null());
  modules({"loyalty"});
  EXPECT_EQ(preview(d).body["loyaltyPointsAvailable"], 0);

  struct Case {
    std::int64_t credit, used, left;
    std::string error;
  };
  // The bill is 2000, and the credit used is the smaller of credit and total: 500 is used up
  // entirely, 2500 covers the 2000 and leaves 500. A negative credit is refused.
  for (const Case& c : {Case{500, 500, 0, ""}, Case{2500, 2000, 500, ""}, Case{-1, 0, 0, "errors.exchange"}}) {
    d.exchangeCreditPaisa = test::sent_as_is(c.credit);
    auto r = preview(d);
    if (!c.error.empty()) {
      EXPECT_EQ(r.message_key(), c.error);
      continue;
    }
    ASSERT_TRUE(r.ok()) << r;
    EXPECT_EQ(r.body["exchangeUsedPaisa"], c.used);
    EXPECT_EQ(r.body["exchangeLeftPaisa"], c.left);
  }
}

TEST_F(Counter, PreviewOfAnEditNeedsTheEditPermissionAndAnInvoice) {
  sign_in(3);
  h.exec("UPDATE user_permissions SET can_edit_invoice = 0 WHERE user_id = 3");
  // Invoice 999 does not exist, yet a user without the edit right gets forbidden: the right is
  // checked before the invoice is looked up. The manager passes that check and gets not_found.
  EXPECT_EQ(preview(draft_of({}), 999).code(), "forbidden");
  sign_in(2);
  EXPECT_EQ(preview(draft_of({}), 999).code(), "not_found");
}

}  // namespace
}  // namespace qalix::test

namespace qalix::test {
namespace {

// ---- visit summary

class Visit : public CounterTest {
 protected:
  void SetUp() override {
    CounterTest::SetUp();
    customer(5);
    customer(6);
    // Two vehicles of customer 5 (one inactive), one of 6, one deleted of 5.
    vehicle(11, 5, "LEA-1234", true);
    vehicle(12, 5, "LEB-99", false);
    vehicle(13, 6, "KHI-7", true);
    vehicle(14, 5, "OLD-1", true, "'2026-01-01'");
    product(40, "stock", "l", 5000);
    h.exec("UPDATE products SET name = 'Shell 5W-30' WHERE id = 40");
    // Only vehicles 11 and 13 have an oil recorded, one for each customer; 12 stays without. The
    // product's id also serves as its variant's id here.
    h.exec("UPDATE vehicles SET last_oil_variant_id = 40 WHERE id IN (11, 13)");
  }
  // deleted goes into the statement as SQL text, so a date must bring its own quotes while NULL
  // stands bare. The key comes from normalize_plate, so these rows carry the same form of plate
  // the program works out.
  void vehicle(std::int64_t id, std::int64_t customer_id, const std::string& reg, bool active,
               const std::string& deleted = "NULL") {
    h.exec("INSERT INTO vehicles (id, uuid, customer_id, reg_no, vehicle_key, is_active, created_at, updated_at, "
           "deleted_at) VALUES (" + std::to_string(id) + ", 'VH" + std::to_string(id) + "', " +
           std::to_string(customer_id) + ", '" + reg + "', '" + plate::normalize_plate(reg).key + "', " +
           (active ? "1" : "0") + ", 'x', 'x', " + deleted + ")");
  }
  Answer visit(std::int64_t customer_id, std::optional<std::int64_t> vehicle_id = std::nullopt) {
    return h.call("visit_summary",
                  {{"customerId", customer_id}, {"vehicleId", vehicle_id ? json(*vehicle_id) : json(nullptr)}});
  }
};

TEST_F(Visit, VehicleChoiceDecidesVehicleOilAndTyres) {
  product(41, "stock", "pcs", 900000);
  h.exec("UPDATE products SET name = 'Tyre 195/65' WHERE id = 41");
  h.exec("INSERT INTO vehicle_tyres_fitted (uuid, vehicle_id, position, variant_id, odometer_km, fitted_on, "
         "removed_on, created_at) VALUES ('T1', 11, 'SPARE', 41, 100, '2026-01-01', NULL, 'x'), "
         "('T2', 11, 'RR', 41, NULL, '2026-02-01', NULL, 'x'), ('T3', 11, 'FL', NULL, 200, '2026-03-01', NULL, 'x'), "
         "('T4', 11, 'FR', 41, 300, '2026-01-01', '2026-04-01', 'x'), ('T5', 13, 'F', 41, 5, '2026-01-01', NULL, 'x')");
  sign_in(3);
  struct Case {
    std::optional<std::int64_t> vehicle;
    std::optional<std::int64_t> chosen;
    json oil;
    std::vector<std::string> tyres;
  };
  // The expected order reverses the order of insertion, so the tyres must be sorted. T4 has a
  // removal date and drops out, while T3 stays although it names no variant.
  const Case cases[] = {
      {std::nullopt, std::nullopt, nullptr, {}},
      {11, 11, "Shell 5W-30", {"FL", "RR", "SPARE"}},
      // Inactive but the customer's: chosen; no oil recorded.
      {12, 12, nullptr, {}},
      // Another customer's vehicle is not chosen, but its oil and tyres show.
      {13, std::nullopt, "Shell 5W-30", {"F"}},
      // A deleted vehicle of the customer is no choice either.
      {14, std::nullopt, nullptr, {}},
      {999, std::nullopt, nullptr, {}},
  };
  for (const auto& c : cases) {
    auto r = visit(5, c.vehicle);
    ASSERT_TRUE(r.ok()) << r;
    if (c.chosen)
      EXPECT_EQ(r.body["vehicle"]["id"], *c.chosen);
    else
      EXPECT_TRUE(r.body["vehicle"].is_null()) << r.body["vehicle"];
    EXPECT_EQ(r.body["lastOil"], c.oil);
    std::vector<std::string> tyres;
    for (const auto& t : r.body["tyres"]) tyres.push_back(t["position"]);
    EXPECT_EQ(tyres, c.tyres);
    // The vehicle list is the same whatever was chosen: the inactive 12 stays in it, while the
    // deleted 14 and the other customer's 13 do not appear.
    std::vector<std::int64_t> listed;
    for (const auto& v : r.body["vehicles"]) listed.push_back(v["id"]);
    EXPECT_EQ(listed, (std::vector<std::int64_t>{11, 12}));
    EXPECT_TRUE(r.body["lastInvoiceNo"].is_null());
    EXPECT_TRUE(r.body["lastVisitDate"].is_null());
    EXPECT_TRUE(r.body["lastTotalPaisa"].is_null());
  }
  // A fitted tyre without a variant keeps its row and gets an empty name, not null; a missing
  // odometer reading, by contrast, stays null.
  auto r = visit(5, 11);
  EXPECT_EQ(r.body["tyres"][0], json::parse(R"({"position": "FL", "name": "", "fittedOn": "2026-03-01",
                                                  "odometerKm": 200})"));
  EXPECT_EQ(r.body["tyres"][1]["name"], "Tyre 195/65");
  EXPECT_TRUE(r.body["tyres"][1]["odometerKm"].is_null());
}

TEST_F(Visit, MembershipsThatCanStillBeUsed) {
  product(50, "membership", "", 100000);
  h.exec("UPDATE products SET name = 'Gold wash' WHERE id = 50");
  // Today is 2026-12-13 in Karachi.
  h.exec("INSERT INTO memberships (id, uuid, customer_id, vehicle_id, plan_product_id, kind, washes_total, "
         "washes_used, starts_on, ends_on, status, created_at, updated_at) VALUES "
         "(1, 'M1', 5, 11, 50, 'count', 10, 3, '2026-01-01', '2026-12-13', 'active', 'x', 'x'), "
         "(2, 'M2', 5, NULL, 50, 'period', NULL, 4, '2026-01-01', NULL, 'active', 'x', 'x'), "
         "(3, 'M3', 5, 12, 50, 'count', NULL, 2, '2026-01-01', NULL, 'active', 'x', 'x'), "
         "(4, 'M4', 5, 11, 50, 'count', 10, 1, '2026-01-01', '2026-12-12', 'active', 'x', 'x'), "
         "(5, 'M5', 5, 11, 50, 'count', 10, 10, '2026-01-01', NULL, 'used_up', 'x', 'x'), "
         "(6, 'M6', 5, 11, 50, 'period', NULL, 0, '2026-01-01', '2027-01-01', 'expired', 'x', 'x'), "
         "(7, 'M7', 5, 11, 50, 'period', NULL, 0, '2026-01-01', '2027-01-01', 'cancelled', 'x', 'x'), "
         "(8, 'M8', 6, 13, 50, 'count', 5, 0, '2026-01-01', NULL, 'active', 'x', 'x')");
  sign_in(3);
  auto r = visit(5, 11);
  ASSERT_TRUE(r.ok()) << r;
  // Membership 1 ends today and still counts, with 10 − 3 = 7 washes left; 4 ended yesterday and
  // is gone. Membership 3 has no total, which counts as 0, so its two used washes give −2. It
  // belongs to vehicle 12 and shows although 11 was asked for, so the list follows the customer,
  // not the vehicle. 5 to 7 drop out by status, and 8 is another customer's.
  EXPECT_EQ(r.body["memberships"], json::parse(R"([
    {"id": 1, "plan": "Gold wash", "kind": "count", "washesLeft": 7, "endsOn": "2026-12-13", "regNo": "LEA-1234"},
    {"id": 2, "plan": "Gold wash", "kind": "period", "washesLeft": null, "endsOn": null, "regNo": null},
    {"id": 3, "plan": "Gold wash", "kind": "count", "washesLeft": -2, "endsOn": null, "regNo": "LEB-99"}])"));
}

TEST_F(Visit, CustomerBlockCarriesTheBalanceComputedNow) {
  opening(5, 4200);
  // The stored balance is set to 1 to disagree with the opening entry of 4200; an answer of 4200
  // shows that the column is not what is read.
  h.exec("UPDATE customers SET balance_paisa = 1, company_name = 'Khan Motors', cnic = '35202-1234567-1' "
         "WHERE id = 5");
  sign_in(3);
  auto r = visit(5);
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["customer"]["balancePaisa"], 4200);
  EXPECT_EQ(r.body["customer"]["companyName"], "Khan Motors");
  EXPECT_EQ(r.body["customer"]["cnic"], "35202-1234567-1");
  EXPECT_EQ(r.body["customer"].size(), 9u);
  // A deleted customer answers exactly as one who never existed.
  h.exec("UPDATE customers SET deleted_at = 'x' WHERE id = 5");
  EXPECT_EQ(visit(5).code(), "not_found");
  EXPECT_EQ(visit(404).code(), "not_found");
}

}  // namespace
}  // namespace qalix::test
