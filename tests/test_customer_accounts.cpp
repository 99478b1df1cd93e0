// Customer accounts: the ageing rule, receipts and paid-back advances,
// openings, adjustments, taking entries back, the printed receipt, and the
// receivables, recovery and promise lists. Each write is checked against the
// balance it must leave, its audit entry, and (when refused) an unchanged
// database.
#include <limits>

#include "core/arith.h"

#include "accounts_fixture.h"
#include "services/accounts.h"

namespace qalix::test {
namespace {

using db::ledger::StatementEntry;

// Builds a statement line with just the two fields the ageing cases set. A positive amount is a
// debt and a negative one a credit; the other fields keep their defaults.
StatementEntry entry(std::string date, std::int64_t amount) {
  StatementEntry e;
  e.date = std::move(date);
  e.amountPaisa = amount;
  return e;
}

// Calls compute_ageing directly, with no database. The four sums are unpaid debt up to 30 days
// old, 31 to 60, 61 to 90, and older. In the first case a credit of 1200 clears the 1000 of July
// and 200 of the 500 from ten days ago, so 300 is left in the first sum.
TEST(Ageing, CreditsPayTheOldestDebtsFirstAndTheBoundsAreExact) {
  // A fixed day rather than the clock, because the cases name calendar dates: 2026-09-09 is
  // exactly 30 days earlier and 2026-09-08 is 31. Moving this day means working out the dates and
  // the wanted sums again.
  const auto today = *dates::parse_date("2026-10-09");
  struct Case {
    const char* what;
    std::vector<StatementEntry> statement;
    std::array<std::int64_t, 4> want;
  };
  const Case cases[] = {
      {"oldest first", {entry("2026-07-01", 1000), entry("2026-09-29", 500), entry("2026-10-09", -1200)},
       {300, 0, 0, 0}},
      {"a receipt before the debt still pays it", {entry("2026-05-01", -400), entry("2026-06-01", 1000)},
       {0, 0, 0, 600}},
      {"30 days", {entry("2026-09-09", 100)}, {100, 0, 0, 0}},
      {"31 days", {entry("2026-09-08", 100)}, {0, 100, 0, 0}},
      {"60 days", {entry("2026-08-10", 100)}, {0, 100, 0, 0}},
      {"61 days", {entry("2026-08-09", 100)}, {0, 0, 100, 0}},
      {"90 days", {entry("2026-07-11", 100)}, {0, 0, 100, 0}},
      {"91 days", {entry("2026-07-10", 100)}, {0, 0, 0, 100}},
      {"tomorrow", {entry("2026-10-10", 100)}, {100, 0, 0, 0}},
      {"a date that does not read", {entry("2026-02-30", 100), entry("", 50)}, {150, 0, 0, 0}},
      {"an advance", {entry("2026-01-01", 100), entry("2026-10-01", -500)}, {0, 0, 0, 0}},
      {"a cash return moves nothing", {entry("2026-01-01", 100), entry("2026-02-01", 0)}, {0, 0, 0, 100}},
      {"nothing", {}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(services::accounts::compute_ageing(c.statement, today), c.want) << c.what;
  }
}

// Adds a lookup of entry ids to the shared accounts fixture. Commands such as adjust answer with
// the whole account rather than the new row's id, so a test that later removes or prints that row
// has to find it among the entries.
class CustomerAccountsTest : public AccountsTest {
 protected:
  // The id of the account's last statement entry of `kind`.
  static std::int64_t last_of(const Answer& account, const std::string& kind) {
    // Zero stands for "not found". The loop does not stop at a match, so a later entry of the same
    // kind replaces an earlier one.
    std::int64_t id = 0;
    for (const auto& e : account.body["entries"])
      if (e["kind"] == kind) id = e["id"];
    // A failed expectation does not end the test: the caller still gets 0 and goes on, so the
    // first failure printed is the one to read.
    EXPECT_NE(id, 0) << "no " << kind << " in " << account;
    return id;
  }
};

// Follows one balance through zero: an opening of 300 less a receipt of 500 gives -200, an
// advance, and a refund of 200 brings it back to 0. A negative balance is money the shop holds for
// the customer.
TEST_F(CustomerAccountsTest, AReceiptAboveTheDebtBecomesAnAdvanceThatPaysBackOnce) {
  const auto c = add_customer("Bilal", "0300 1234567");
  ASSERT_TRUE(opening(c, 300, day(-5)).ok());

  // No payment type is given, and the answer and the stored row must both show cash. The blanks
  // around the reference must be gone from the answer.
  auto r = receive(c, 500, nullptr, "  CHQ-7  ");
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["kind"], "receipt");
  EXPECT_EQ(r.body["businessDate"], today_);
  EXPECT_EQ(r.body["customerName"], "Bilal");
  EXPECT_EQ(r.body["paymentType"], "Cash");
  EXPECT_EQ(r.body["reference"], "CHQ-7");
  EXPECT_EQ(r.body["receivedBy"], "Owner");
  EXPECT_EQ(r.body["balanceAfterPaisa"], -200);
  const auto receipts = audit("receive");
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_EQ(plain(receipts[0]["after"]),
            plain({{"amountPaisa", 500}, {"balancePaisa", -200}, {"paymentId", r.body["id"]}}));
  EXPECT_EQ(count("SELECT payment_type_id FROM customer_payments WHERE id = ?1", r.body["id"].get<std::int64_t>()),
            type_id("cash"));
  // The cached balance is checked beside the computed one, since a write that updated just one of
  // them would leave the two apart.
  EXPECT_EQ(cached(c), -200);

  const auto before = account_rows();
  // One paisa more than the advance of 200 is the nearest amount that must fail; the full 200
  // passes below.
  EXPECT_EQ(refund(c, 201).message_key(), "errors.refundAdvance");
  EXPECT_EQ(refund(c, 0).message_key(), "errors.refundAdvance");
  EXPECT_EQ(account_rows(), before);
  auto back = refund(c, 200);
  ASSERT_TRUE(back.ok()) << back;
  EXPECT_EQ(back.body["kind"], "refund");
  EXPECT_EQ(back.body["balanceAfterPaisa"], 0);
  EXPECT_EQ(plain(audit("refund_advance")[0]["after"]), plain({{"amountPaisa", 200}, {"paymentId", back.body["id"]}}));
  // The advance is spent: nothing more goes back, whatever the amount.
  EXPECT_EQ(refund(c, 1).message_key(), "errors.refundAdvance");
  EXPECT_EQ(balance(c), 0);
  EXPECT_EQ(cached(c), 0);

  sign_in_as(cashier_);
  // The advance is already spent, so the owner was refused this same refund for its amount. The
  // cashier gets "forbidden" instead, which shows that the role is checked before the balance.
  EXPECT_EQ(refund(c, 1).code(), "forbidden");
  EXPECT_TRUE(receive(c, 100).ok());
}

// Each row spoils one part of an otherwise valid receipt, so the message key shows which check
// refused it. The rows are compared once after the loop, which covers the whole table of cases.
TEST_F(CustomerAccountsTest, ReceiptsRefuseBadInputAndWriteNothing) {
  const auto c = add_customer("Bilal");
  const auto gone = add_customer("Gone");
  // Deleted through the command before the snapshot is taken, so this write does not count as a
  // change made by the refused receipts.
  ASSERT_TRUE(h.call("delete_customer", {{"id", gone}, {"reason", "left town"}}).ok());
  // The type is complete but for is_active = 0, so its refusal can come from nothing but being
  // inactive. The case table finds it by its code, old_card.
  h.exec("INSERT INTO payment_types (uuid, code, name, is_cash, is_active, sort_order, created_at, updated_at) "
         "VALUES ('pt-old', 'old_card', 'Old card', 0, 0, 99, 'x', 'x')");
  // One character over the limit for a reference; the receipt after the loop, with 60, is
  // accepted.
  const std::string long_ref(61, 'R');
  struct Case {
    const char* what;
    json input;
    const char* key;
  };
  const Case cases[] = {
      {"zero", payment(c, 0), "errors.paymentAmount"},
      {"negative", payment(c, -5), "errors.paymentAmount"},
      {"store credit", payment(c, 100, type_id("store_credit")), "errors.paymentType"},
      {"inactive type", payment(c, 100, type_id("old_card")), "errors.paymentType"},
      {"unknown type", payment(c, 100, 9999), "errors.paymentType"},
      {"reference of 61", payment(c, 100, nullptr, long_ref), "errors.tooLong"},
      {"note of 201", payment(c, 100, nullptr, "", std::string(201, 'n')), "errors.tooLong"},
      {"deleted customer", payment(gone, 100), "errors.customerGone"},
      {"no such customer", payment(9999, 100), "errors.customerGone"},
  };
  const auto before = account_rows();
  for (const auto& k : cases) {
    EXPECT_EQ(h.call("receive_payment", {{"input", k.input}}).message_key(), k.key) << k.what;
  }
  EXPECT_EQ(account_rows(), before);
  // This also sets up the closed-day checks: it leaves an advance of 100, so the refund of 50
  // below would pass on its amount.
  EXPECT_TRUE(receive(c, 100, nullptr, std::string(60, 'R')).ok());

  close_day(today_);
  // A new snapshot is needed here, because the accepted receipt has changed the rows since the
  // first one.
  const auto closed = account_rows();
  EXPECT_EQ(receive(c, 100).message_key(), "errors.dayClosed");
  EXPECT_EQ(refund(c, 50).message_key(), "errors.dayClosed") << "the advance of 100 is held, the day is not";
  EXPECT_EQ(account_rows(), closed);
}

// Carries one running balance to the end: 1000, then 700 after -300, then -800 after -1500, then 0
// once 800 is refunded. After the close, +100 and -50 leave 50. Changing one amount shifts the
// later expectations.
TEST_F(CustomerAccountsTest, OpeningsAndAdjustmentsMoveTheBalanceByTheirSignedAmount) {
  const auto c = add_customer("Bilal");
  // The date is sent with blanks around it and must come back trimmed. Forty days old puts the
  // whole 1000 in the second ageing sum.
  auto a = opening(c, 1000, "  " + day(-40) + " ", "old ledger");
  ASSERT_TRUE(a.ok()) << a;
  EXPECT_EQ(a.body["balancePaisa"], 1000);
  EXPECT_EQ(a.body["entries"][0]["kind"], "opening");
  EXPECT_EQ(a.body["entries"][0]["date"], day(-40));
  EXPECT_EQ(a.body["ageing"], json::parse("[0, 1000, 0, 0]"));
  EXPECT_EQ(plain(audit("opening_balance")[0]["after"]),
            plain({{"amountPaisa", 1000}, {"asOf", day(-40)}, {"openingId", a.body["entries"][0]["id"]}}));

  auto adj = adjust(c, -300, "  price agreed  ");
  ASSERT_TRUE(adj.ok()) << adj;
  EXPECT_EQ(adj.body["balancePaisa"], 700);
  const auto entries = audit("adjust_balance");
  ASSERT_EQ(entries.size(), 1u);
  // An adjustment's audit entry holds the balance on both sides of the change, 1000 and 700, and
  // not the signed amount.
  EXPECT_EQ(plain(entries[0]["before"]), plain({{"balancePaisa", 1000}}));
  EXPECT_EQ(plain(entries[0]["after"]), plain({{"balancePaisa", 700}}));
  // The trimmed reason is stored as the row's note. No money changes hands in an adjustment, so it
  // has no payment type.
  EXPECT_EQ(row("SELECT note, payment_type_id, reference FROM customer_payments WHERE kind = 'adjustment'"),
            json::parse(R"(["price agreed", null, ""])"));
  // Turned into an advance, which can then be paid back.
  ASSERT_TRUE(adjust(c, -1500, "returned the tyres").ok());
  EXPECT_EQ(balance(c), -800);
  EXPECT_TRUE(refund(c, 800).ok());

  // Closed days are no bar to corrections.
  close_day(today_);
  EXPECT_TRUE(adjust(c, 100, "late fee agreed").ok());
  EXPECT_TRUE(opening(c, -50, day(-1)).ok());
  EXPECT_EQ(balance(c), 50);
  EXPECT_EQ(cached(c), 50);

  const auto before = account_rows();
  struct Case {
    const char* what;
    Answer answer;
    const char* key;
  };
  // The commands run here, in row order, while the array is being filled; the loop below merely
  // compares their answers. A row that was accepted by mistake would therefore alter the account
  // for the rows after it.
  const Case cases[] = {
      {"opening tomorrow", opening(c, 100, day(1)), "errors.openingBalance"},
      {"opening of zero", opening(c, 0, day(-1)), "errors.openingBalance"},
      {"zero with a bad date", opening(c, 0, "30/02/2026"), "errors.dateFormat"},
      {"no such day", opening(c, 100, "2026-02-30"), "errors.dateFormat"},
      {"long note", opening(c, 100, day(0), std::string(201, 'n')), "errors.tooLong"},
      {"adjustment of zero", adjust(c, 0, "nothing at all"), "errors.paymentAmount"},
      {"short reason", adjust(c, 100, "ok"), "errors.reasonRequired"},
  };
  // Two rows fix the order of checks or isolate one: a zero amount with an unreadable date reports
  // the date, and the zero adjustment has a reason long enough that the amount alone is at fault.
  for (const auto& k : cases) EXPECT_EQ(k.answer.message_key(), k.key) << k.what;
  EXPECT_TRUE(opening(c, 100, day(0)).ok()) << "today is accepted";
  EXPECT_NE(account_rows(), before);

  sign_in_as(cashier_);
  EXPECT_EQ(opening(c, 100, day(0)).code(), "forbidden");
  EXPECT_EQ(adjust(c, 100, "late fee agreed").code(), "forbidden");
}

// Starts 10 below the largest 64-bit value. Adding 11 would overflow the balance and must be
// refused, whether as an adjustment or an opening; adding 10 lands exactly on the maximum and is
// accepted.
TEST_F(CustomerAccountsTest, ABalanceThatWouldLeaveTheRangeIsRefused) {
  const auto c = add_customer("Bilal");
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  // A stored opening near the top of the range (no command takes one that
  // large: each entry keeps within the money limit).
  add_opening(c, day(-1), kMax - 10);
  const auto before = account_rows();
  EXPECT_EQ(adjust(c, 11, "interest added").message_key(), "errors.paymentAmount");
  EXPECT_EQ(opening(c, 11, day(-2)).message_key(), "errors.paymentAmount");
  EXPECT_EQ(account_rows(), before);
  EXPECT_TRUE(adjust(c, 10, "interest added").ok());
  EXPECT_EQ(balance(c), kMax);
}

// The limit binds each single entry and not the balance: two openings at the limit are accepted
// for one customer and add up to twice the limit.
TEST_F(CustomerAccountsTest, EveryEntryKeepsWithinTheMoneyLimit) {
  const auto c = add_customer("Bilal");
  const auto d = add_customer("Dawood");
  // The refunds below exceed this advance too, yet they must report errors.paymentAmount and not
  // errors.refundAdvance, so the size of the amount is checked first.
  ASSERT_TRUE(receive(d, 100).ok());  // an advance to refund
  const auto before = account_rows();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  // One step past the limit on both sides, then the ends of the 64-bit range. The smallest value
  // matters on its own because it has no positive counterpart: a check that simply negated it
  // would overflow.
  for (const std::int64_t amount : {kMaxAmountPaisa + 1, kMax, -kMaxAmountPaisa - 1, std::numeric_limits<std::int64_t>::min()}) {
    SCOPED_TRACE(amount);
    EXPECT_EQ(opening(c, amount, day(-1)).message_key(), "errors.paymentAmount");
    EXPECT_EQ(adjust(c, amount, "interest added").message_key(), "errors.paymentAmount");
    // Receipts and refunds take positive amounts, so the negative values are tried on the signed
    // commands alone.
    if (amount > 0) {
      EXPECT_EQ(receive(c, amount).message_key(), "errors.paymentAmount");
      EXPECT_EQ(refund(d, amount).message_key(), "errors.paymentAmount");
    }
  }
  EXPECT_EQ(account_rows(), before);
  auto r = h.call("receivables");
  ASSERT_TRUE(r.ok()) << r;
  // One customer has no entries and the other holds an advance, so neither owes anything and the
  // list is empty.
  EXPECT_EQ(r.body["rows"], json::array());

  // At the limit: two openings for one customer and one for another.
  ASSERT_TRUE(opening(c, kMaxAmountPaisa, day(-1)).ok());
  ASSERT_TRUE(opening(c, kMaxAmountPaisa, day(-40)).ok());
  ASSERT_TRUE(opening(d, kMaxAmountPaisa, day(-100)).ok());
  // An advance as large as the limit stays out of the list.
  const auto e = add_customer("Ejaz");
  ASSERT_TRUE(adjust(e, -kMaxAmountPaisa, "credit note agreed").ok());
  r = h.call("receivables");
  ASSERT_TRUE(r.ok()) << r;
  ASSERT_EQ(r.body["rows"].size(), 2u);
  EXPECT_EQ(r.body["rows"][0]["balancePaisa"], 2 * kMaxAmountPaisa);
  EXPECT_EQ(r.body["rows"][1]["balancePaisa"], kMaxAmountPaisa - 100);
  // Two openings at the limit for one customer and one for the other, less the advance of 100 that
  // the second had paid in.
  EXPECT_EQ(r.body["totalPaisa"], 3 * kMaxAmountPaisa - 100);
  // The advance of 100 clears the oldest debt first.
  EXPECT_EQ(r.body["ageingTotal"], json({kMaxAmountPaisa, kMaxAmountPaisa, 0, kMaxAmountPaisa - 100}));
}

// Removal takes both a kind and an id, and the two must agree with the stored row. The balance is
// 1000 less 500 before the receipt is taken back, and 1000 after.
TEST_F(CustomerAccountsTest, TakingEntriesBack) {
  const auto c = add_customer("Bilal");
  const auto ob = opening(c, 1000, day(-3)).body["entries"][0]["id"].get<std::int64_t>();
  const auto receipt = receive(c, 500).body["id"].get<std::int64_t>();
  ASSERT_EQ(balance(c), 500);

  // The kind must be the stored row's: an invoice id or another kind never
  // reaches a payment.
  const auto before = account_rows();
  EXPECT_EQ(remove("invoice", receipt).code(), "not_found");
  EXPECT_EQ(remove("refund", receipt).code(), "not_found");
  EXPECT_EQ(remove("opening", receipt + 100).code(), "not_found");
  EXPECT_EQ(remove("receipt", receipt, "no").message_key(), "errors.reasonRequired");
  EXPECT_EQ(account_rows(), before);

  auto a = remove("receipt", receipt, "  bounced cheque ");
  ASSERT_TRUE(a.ok()) << a;
  EXPECT_EQ(a.body["balancePaisa"], 1000);
  EXPECT_EQ(cached(c), 1000);
  EXPECT_EQ(plain(audit("delete_entry")[0]["before"]), plain({{"id", receipt}, {"kind", "receipt"}}));
  EXPECT_EQ(row("SELECT delete_reason FROM customer_payments WHERE id = ?1", receipt)[0], "bounced cheque");
  // Removal marks the row and keeps it, with its reason; a second attempt must still answer as if
  // the row were not there.
  EXPECT_EQ(remove("receipt", receipt).code(), "not_found");
  // A deleted receipt still prints.
  EXPECT_TRUE(h.call("payment_receipt", {{"id", receipt}}).ok());

  // Money taken with a bill belongs to the bill.
  const auto bill = add_invoice(c, day(0), 2000, 2000);
  // Written straight into the table to get a receipt tied to a bill. The fixed uuid is how the
  // next statement finds its id.
  h.exec("INSERT INTO customer_payments (uuid, customer_id, business_date, kind, amount_paisa, invoice_id, "
         "created_at, updated_at) VALUES ('with-bill', " + std::to_string(c) + ", '" + today_ + "', 'receipt', 100, " +
         std::to_string(bill) + ", 'x', 'x')");
  const auto with_bill = count("SELECT id FROM customer_payments WHERE uuid = 'with-bill'");
  EXPECT_EQ(remove("receipt", with_bill).message_key(), "errors.paymentWithInvoice");

  // A payment of a closed day stays; an opening dated on one goes.
  const auto adj = last_of(adjust(c, 50, "late fee agreed"), "adjustment");
  close_day(today_);
  // This is the day the opening is dated on, so the removal below really meets a closed day.
  close_day(day(-3));
  EXPECT_EQ(remove("adjustment", adj).message_key(), "errors.dayClosed");
  EXPECT_TRUE(remove("opening", ob).ok());
  EXPECT_EQ(remove("opening", ob).code(), "not_found");

  sign_in_as(cashier_);
  EXPECT_EQ(remove("adjustment", adj).code(), "forbidden");
}

// The printed balance is worked out when the receipt is printed, not when the money came in: 1000
// - 400 + 250 gives 850, where the balance just after the receipt was 600.
TEST_F(CustomerAccountsTest, TheReceiptPrintsTodaysBalance) {
  const auto c = add_customer("Bilal", "0300 1234567");
  ASSERT_TRUE(opening(c, 1000, day(-3)).ok());
  const auto id = receive(c, 400, nullptr, "TRX-9").body["id"];
  ASSERT_TRUE(adjust(c, 250, "late fee agreed").ok());

  auto r = h.call("payment_receipt", {{"id", id}});
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["customerPhone"], "03001234567");
  EXPECT_EQ(r.body["amountPaisa"], 400);
  EXPECT_EQ(r.body["balanceAfterPaisa"], 850);
  const auto adj_id = last_of(account(c), "adjustment");
  auto adj = h.call("payment_receipt", {{"id", adj_id}});
  EXPECT_EQ(adj.body["kind"], "adjustment");
  EXPECT_EQ(adj.body["paymentType"], "");
  EXPECT_EQ(adj.body["note"], "late fee agreed");
  EXPECT_EQ(h.call("payment_receipt", {{"id", 9999}}).code(), "not_found");
  EXPECT_EQ(account(9999).code(), "not_found");

  // A merged or deleted customer's account still reads.
  h.exec("UPDATE customers SET deleted_at = 'x', merged_into_id = NULL WHERE id = " + std::to_string(c));
  // Reading the account of a deleted customer works, but taking new money from one is refused on
  // the next line.
  EXPECT_EQ(account(c).body["balancePaisa"], 850);
  EXPECT_EQ(receive(c, 1).message_key(), "errors.customerGone");
}

// The order is largest balance first, then name. Zafar leads with 5000 - 1000 = 4000 although his
// name sorts last. Bano owes 700 and Asim 900 - 200 = 700, and Asim comes first although he was
// added later. Kamal holds an advance and is left out.
TEST_F(CustomerAccountsTest, ReceivablesListWhoOwesWithTheirAgeing) {
  auto empty = h.call("receivables");
  ASSERT_TRUE(empty.ok()) << empty;
  EXPECT_EQ(empty.body["rows"], json::array());
  EXPECT_EQ(empty.body["totalPaisa"], 0);
  EXPECT_EQ(empty.body["ageingTotal"], json::parse("[0, 0, 0, 0]"));

  const auto old = add_customer("Zafar");
  const auto same1 = add_customer("Bano");
  const auto same2 = add_customer("Asim");
  const auto advance = add_customer("Kamal");
  ASSERT_TRUE(opening(old, 5000, day(-100)).ok());
  ASSERT_TRUE(opening(same1, 700, day(-45)).ok());
  ASSERT_TRUE(opening(same2, 900, day(-1)).ok());
  // Received and then removed, so Asim's balance is untouched and his last payment date must stay
  // null.
  const auto gone_receipt = receive(same2, 200).body["id"].get<std::int64_t>();
  ASSERT_TRUE(remove("receipt", gone_receipt).ok());
  ASSERT_TRUE(receive(old, 1000).ok());
  ASSERT_TRUE(adjust(same2, -200, "discount agreed").ok());
  ASSERT_TRUE(receive(advance, 300).ok());

  auto r = h.call("receivables");
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["asOf"], today_);
  const auto& rows = r.body["rows"];
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["customerId"], old);
  EXPECT_EQ(rows[0]["balancePaisa"], 4000);
  EXPECT_EQ(rows[0]["lastPaymentDate"], today_);
  EXPECT_EQ(rows[0]["ageing"], json::parse("[0, 0, 0, 4000]"));
  // Equal balances by name; a deleted receipt and an adjustment are no payments.
  EXPECT_EQ(rows[1]["name"], "Asim");
  EXPECT_EQ(rows[1]["lastPaymentDate"], nullptr);
  EXPECT_EQ(rows[2]["name"], "Bano");
  EXPECT_EQ(rows[2]["ageing"], json::parse("[0, 700, 0, 0]"));
  EXPECT_EQ(r.body["totalPaisa"], 4000 + 700 + 700);
  EXPECT_EQ(r.body["ageingTotal"], json::parse("[700, 700, 0, 4000]"));

  sign_in_as(cashier_);
  EXPECT_TRUE(h.call("receivables").ok());
}

// Of the entries made here, today's list must hold one: the removed receipt, the adjustment and
// the receipt of two days ago all drop out. The wider range brings that older receipt back, ahead
// of today's.
TEST_F(CustomerAccountsTest, RecoveryListsReceiptsOfTheRangeOnly) {
  const auto c = add_customer("Bilal");
  ASSERT_TRUE(opening(c, 5000, day(-10)).ok());
  const auto kept = receive(c, 300, type_id("cash"), "R-1").body["id"];
  const auto dropped = receive(c, 200).body["id"].get<std::int64_t>();
  ASSERT_TRUE(remove("receipt", dropped).ok());
  ASSERT_TRUE(adjust(c, -100, "discount agreed").ok());
  add_payment(c, day(-2), "receipt", 50);  // an earlier day, without a user

  auto r = h.call("recovery", {{"dateFrom", today_}, {"dateTo", today_}});
  ASSERT_TRUE(r.ok()) << r;
  ASSERT_EQ(r.body.size(), 1u);
  EXPECT_EQ(r.body[0]["id"], kept);
  EXPECT_EQ(r.body[0]["reference"], "R-1");
  EXPECT_EQ(r.body[0]["invoiceNo"], nullptr);
  EXPECT_EQ(r.body[0]["receivedBy"], "Owner");
  auto wide = h.call("recovery", {{"dateFrom", day(-3)}, {"dateTo", today_}});
  ASSERT_EQ(wide.body.size(), 2u);
  EXPECT_EQ(wide.body[0]["receivedBy"], nullptr);

  struct Case {
    std::string from, to;
    const char* key;
  };
  // The limit is on the difference between the dates. From 2016-01-01 to 2026-01-08 is ten years
  // of 365 days, three leap days and seven more, 3660 in all; one day further is refused. A start
  // after the end gives the same key, while an impossible or differently ordered date is a format
  // error.
  const Case cases[] = {
      {"2016-01-01", "2026-01-08", ""},  // 3660 days
      {"2016-01-01", "2026-01-09", "errors.dateRange"},
      {today_, day(-1), "errors.dateRange"},
      {"2024-02-30", today_, "errors.dateFormat"},
      {today_, "09-10-2026", "errors.dateFormat"},
  };
  for (const auto& k : cases) {
    auto a = h.call("recovery", {{"dateFrom", k.from}, {"dateTo", k.to}});
    EXPECT_EQ(a.message_key(), k.key) << k.from << " " << k.to << ": " << a;
  }
}

// Lists unpaid promises by their date. The number of days is held between 0 and 365: -5 answers
// like 0, and 1000 still leaves out the promise 366 days ahead.
TEST_F(CustomerAccountsTest, PromisesDueWithinTheDaysAndEveryOverdueOne) {
  const auto owes = add_customer("Bilal");
  const auto clear = add_customer("Asad");
  // Adds an invoice of 1000 on credit and then sets its promised date directly in the table. The
  // invoice date is the same each time, so the promised date is what tells the invoices apart.
  auto promise = [&](std::int64_t customer, const std::string& on) {
    const auto id = add_invoice(customer, day(-20), 1000, 1000);
    h.exec("UPDATE invoices SET promissory_date = '" + on + "' WHERE id = " + std::to_string(id));
    return id;
  };
  const auto late = promise(owes, day(-1));
  const auto today = promise(owes, day(0));
  const auto tomorrow = promise(owes, day(1));
  const auto far = promise(owes, day(365));
  promise(owes, day(366));
  promise(clear, day(0));
  // Brings this customer's balance to 0. The promise is due today and would be listed otherwise,
  // so its absence from the ids shows that a settled account drops out.
  ASSERT_TRUE(adjust(clear, -1000, "forgiven debt").ok());

  auto ids = [&](std::int64_t days) {
    auto r = h.call("promises", {{"days", days}});
    EXPECT_TRUE(r.ok()) << r;
    std::vector<std::int64_t> out;
    for (const auto& p : r.body) out.push_back(p["invoiceId"]);
    return out;
  };
  EXPECT_EQ(ids(0), (std::vector<std::int64_t>{late, today}));
  EXPECT_EQ(ids(-5), ids(0));
  EXPECT_EQ(ids(1), (std::vector<std::int64_t>{late, today, tomorrow}));
  EXPECT_EQ(ids(1000), (std::vector<std::int64_t>{late, today, tomorrow, far}));
  auto r = h.call("promises", {{"days", 0}});
  EXPECT_EQ(r.body[0]["overdue"], true);
  // A promise due today is listed but is not yet overdue; that begins the day after.
  EXPECT_EQ(r.body[1]["overdue"], false);
  // The balance is the customer's whole debt, five invoices of 1000 including the one too far
  // ahead to be listed, while creditPaisa is this invoice's own share.
  EXPECT_EQ(r.body[1]["balancePaisa"], 5000);
  EXPECT_EQ(r.body[1]["creditPaisa"], 1000);
}

}  // namespace
}  // namespace qalix::test
