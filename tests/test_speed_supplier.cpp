// The supplier's account read through its speed indexes answers exactly as
// its plain statements do: a database of the last version without those
// indexes gets them at start (the schema version unchanged) and shows the
// same ledgers; and over random runs of orders, receipts, stock-ins,
// payments, returns, edits, cancellations, deletions and opening balances
// across several suppliers and days, every supplier's ledger (lines, order,
// running balance, payment rows), every stored balance and every order's paid
// amount equal what the plain statements written as the rules give.
#include <gtest/gtest.h>

#include <random>

#include "db/repo/purchases.h"
#include "purchasing_fixture.h"

namespace qalix::test {
namespace {

// Two renderings of the same account meet here: command_ledger flattens the command's JSON and
// plain_ledger runs the rules as direct SQL, both into the same bar-separated strings, so
// comparing two vectors checks content and order at once and a failure prints the differing line.
class SpeedSupplierTest : public PurchasingTest {
 protected:
  // The fixed seed makes a failing step repeatable. The distributions and the shuffle leave their
  // exact results to the standard library, so the same run returns only with the same one.
  std::mt19937_64 rng{20261214};
  // Both ends are included, so pick(0, 3) == 0 holds one time in four. lo must not exceed hi.
  std::int64_t pick(std::int64_t lo, std::int64_t hi) { return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng); }
  // The vector must not be empty, since that would ask for pick(0, -1); the callers that draw from
  // a query test empty() first. The result refers into v.
  template <class T>
  const T& any_of(const std::vector<T>& v) {
    return v[static_cast<std::size_t>(pick(0, static_cast<std::int64_t>(v.size()) - 1))];
  }

  // Gathers the first column of every row before the lock is released, so callers can loop over
  // the result and call lines_of, which takes the lock itself. A statement that does not prepare
  // gives an empty list here, while lines_of reports it.
  std::vector<std::int64_t> ids(const std::string& sql) {
    std::vector<std::int64_t> out;
    auto db = h.state().db.lock();
    auto st = db->prepare(sql);
    while (st.ok() && st->step().value()) out.push_back(st->int_at(0).value());
    return out;
  }

  // Every row of `sql` with the one id bound, columns joined by "|".
  std::vector<std::string> lines_of(const std::string& sql, std::int64_t id) {
    std::vector<std::string> out;
    auto db = h.state().db.lock();
    auto st = db->prepare(sql);
    EXPECT_TRUE(st.ok()) << sql;
    if (!st.ok()) return out;
    // One bind fills every ?1 in the statement, which the ledger union and the balance sum both
    // rely on.
    st->bind(1, id);
    while (st->step().value()) {
      std::string line;
      // Each column, the last included, ends with a bar, so (7, NULL) becomes "7|NULL|". The split
      // in plain_ledger and the trailing bars in command_ledger depend on this.
      for (int c = 0; c < st->column_count(); ++c) line += std::string(st->lenient_text_at(c).value_or("NULL")) + "|";
      out.push_back(line);
    }
    return out;
  }

  // The ledger as its rule writes it: the union of the four sources in
  // ledger order, each line followed by the running balance; then the live
  // payment rows; then the balance as the supplier balance rule sums it.
  std::vector<std::string> plain_ledger(std::int64_t supplier) {
    const std::string payable(db::purchases::kPayableSql);
    // Ordering is by date, then group (0 opening, 1 purchase, 2 return or payment), then id. On
    // one day an opening balance comes before a purchase, and payment 4 before return 5, because
    // returns and payments share a group. Amounts that lower the debt are negated here, so the
    // loop below only has to add. A purchase counts on its received date, or on its order date
    // while that is NULL.
    auto lines = lines_of(
        "SELECT as_of_date, 'opening', note, NULL, NULL, amount_paisa, 0, id FROM supplier_opening_balances "
        "WHERE supplier_id = ?1 AND deleted_at IS NULL\n"
        "UNION ALL SELECT COALESCE(po.received_date, po.order_date), 'purchase', po.po_no || CASE WHEN "
        "po.supplier_invoice_no <> '' THEN ' / ' || po.supplier_invoice_no ELSE '' END, po.id, NULL, " +
            payable +
            ", 1, po.id FROM purchase_orders po WHERE po.supplier_id = ?1 AND po.deleted_at IS NULL AND po.status "
            "IN ('partial', 'received')\n"
            "UNION ALL SELECT business_date, 'return', return_no || ' \xC2\xB7 ' || reason, NULL, NULL, -total_paisa, "
            "2, id FROM supplier_returns WHERE supplier_id = ?1\n"
            "UNION ALL SELECT p.business_date, 'payment', t.name || CASE WHEN p.reference <> '' THEN ' ' || "
            "p.reference ELSE '' END, p.po_id, p.id, -p.amount_paisa, 2, p.id FROM supplier_payments p JOIN "
            "payment_types t ON t.id = p.payment_type_id WHERE p.supplier_id = ?1 AND p.deleted_at IS NULL\n"
            "ORDER BY 1, 7, 8",
        supplier);
    std::vector<std::string> out;
    std::int64_t running = 0;
    for (const auto& l : lines) {
      // date|kind|reference|poId|paymentId|amount|group|tie|
      std::vector<std::string> f;
      std::size_t a = 0;
      // Since every column ends with a bar, this collects all eight fields, empty ones too. It
      // needs text without bars, which holds for the references, notes and reasons this test
      // writes.
      for (std::size_t b; (b = l.find('|', a)) != std::string::npos; a = b + 1) f.push_back(l.substr(a, b - a));
      // Field 5 is the signed amount: an opening of 500, a purchase of 1200 and a payment of 700
      // run as 500, 1700, 1000.
      running += std::stoll(f[5]);
      // The group and tie columns serve the ordering alone and are dropped, as the command does
      // not report them.
      out.push_back(f[0] + "|" + f[1] + "|" + f[2] + "|" + f[3] + "|" + f[4] + "|" + f[5] + "|" +
                    std::to_string(running));
    }
    // The LEFT JOIN keeps payments that name no order; their order number then reads NULL.
    for (const auto& p : lines_of("SELECT p.id, p.business_date, p.amount_paisa, t.name, p.reference, p.note, po.po_no "
                                  "FROM supplier_payments p JOIN payment_types t ON t.id = p.payment_type_id LEFT JOIN "
                                  "purchase_orders po ON po.id = p.po_id WHERE p.supplier_id = ?1 AND p.deleted_at IS "
                                  "NULL ORDER BY p.business_date, p.id",
                                  supplier))
      out.push_back("pay " + p);
    // An account without lines ends in "balance 0".
    out.push_back("balance " + std::to_string(running));
    return out;
  }

  // Must build the same strings as plain_ledger field by field; a column added on one side has to
  // be added on the other.
  std::vector<std::string> command_ledger(std::int64_t supplier) {
    const json l = ok("supplier_ledger", {{"supplierId", supplier}});
    // Strings are taken out with get because dump() would put quotes around them. Null becomes
    // NULL, as lines_of writes it, and numbers become their digits.
    auto text = [](const json& v) { return v.is_null() ? std::string("NULL") : v.is_string() ? v.get<std::string>() : v.dump(); };
    std::vector<std::string> out;
    for (const auto& e : l["entries"])
      out.push_back(text(e["date"]) + "|" + text(e["kind"]) + "|" + text(e["reference"]) + "|" + text(e["poId"]) + "|" +
                    text(e["paymentId"]) + "|" + text(e["amountPaisa"]) + "|" + text(e["balancePaisa"]));
    for (const auto& p : l["payments"])
      out.push_back("pay " + text(p["id"]) + "|" + text(p["businessDate"]) + "|" + text(p["amountPaisa"]) + "|" +
                    text(p["paymentType"]) + "|" + text(p["reference"]) + "|" + text(p["note"]) + "|" +
                    text(p["poNo"]) + "|");
    // This total is the command's own field, while the plain side uses its last running balance,
    // so the comparison also ties the total to the lines.
    out.push_back("balance " + text(l["balancePaisa"]));
    return out;
  }

  // The supplier balance rule's sum for the supplier `id` names.
  static std::string plain_balance_sql(const std::string& id) {
    // `id` is pasted in as SQL: "?1" for a bound supplier, or "suppliers.id" to correlate with an
    // outer UPDATE. Each COALESCE is needed because SUM over no rows is NULL, and one NULL would
    // make the whole balance NULL. Orders are not filtered by status or deletion here, unlike in
    // the ledger query; the payable expression decides what they count for.
    return "COALESCE((SELECT SUM(amount_paisa) FROM supplier_opening_balances WHERE supplier_id = " + id +
           " AND deleted_at IS NULL), 0) + COALESCE((SELECT SUM(" + std::string(db::purchases::kPayableSql) +
           ") FROM purchase_orders po WHERE po.supplier_id = " + id +
           "), 0) - COALESCE((SELECT SUM(amount_paisa) FROM supplier_payments WHERE supplier_id = " + id +
           " AND deleted_at IS NULL), 0) - COALESCE((SELECT SUM(total_paisa) FROM supplier_returns WHERE supplier_id = " +
           id + "), 0)";
  }

  // The stored balances against the supplier balance rule's sum, and every
  // live order's paid amount against its plain sum of live payments.
  void expect_cached_figures_plain() {
    for (auto s : ids("SELECT id FROM suppliers")) {
      // A SELECT without FROM gives exactly one row, so want.at(0) exists unless the statement
      // fails.
      const auto want = lines_of("SELECT " + plain_balance_sql("?1"), s);
      EXPECT_EQ(want.at(0), std::to_string(balance(s)) + "|") << "supplier " << s;
    }
    // A deleted order keeps the paid amount it had.
    for (auto po : ids("SELECT id FROM purchase_orders WHERE supplier_id IS NOT NULL AND deleted_at IS NULL"))
      EXPECT_EQ(lines_of("SELECT paid_paisa FROM purchase_orders WHERE id = ?1", po),
                lines_of("SELECT COALESCE(SUM(amount_paisa), 0) FROM supplier_payments WHERE po_id = ?1 AND "
                         "deleted_at IS NULL",
                         po))
          << "order " << po;
  }

  // Gives 3 when all the indexes are present and 0 when none is.
  std::int64_t speed_indexes() {
    return scalar("SELECT count(*) FROM sqlite_master WHERE name IN ('idx_po_items_value', 'idx_po_supplier_ledger', "
                  "'idx_supplier_payments_po')");
  }
};

// Each step draws one command with random arguments. A refusal under a business rule is a valid
// outcome, after which the account must still match; malformed arguments end the test.
TEST_F(SpeedSupplierTest, LedgersBalancesAndPaidAmountsAnswerAsThePlainStatementsOverRandomAccounts) {
  set_module("batches_expiry", true);
  std::vector<std::int64_t> suppliers = {supplier("A Traders"), supplier("B Traders"), supplier("C Traders"),
                                         supplier("D Traders")};
  // The oil has to stay first, since random_lines recognises it by variants[0].
  std::vector<std::int64_t> variants = {add_product({.name = "Oil", .code = "O", .unit = "l"}),
                                        add_product({.name = "Filter", .code = "F", .unit = "pcs"}),
                                        add_product({.name = "Coolant", .code = "C", .unit = "pcs"})};
  const std::int64_t card = payment_type("card");
  std::int64_t opening_no = 0;
  int answered = 0, compared = 0;
  for (int step = 0; step < 260; ++step) {
    if (pick(0, 3) == 0) {  // a later hour or day, signed in again
      h.advance(std::chrono::hours(pick(1, 40)));
      sign_in(admin_id);
    }
    // Shuffling a copy and taking its first entries gives one to three lines with no product
    // twice.
    auto random_lines = [&] {
      json lines = json::array();
      std::vector<std::int64_t> vs = variants;
      std::shuffle(vs.begin(), vs.end(), rng);
      // n is drawn once, in the initialiser. Its upper bound equals the number of variants, so
      // raising it without adding products would index past the end of vs.
      for (std::int64_t i = 0, n = pick(1, 3); i < n; ++i) {
        const std::int64_t v = vs[static_cast<std::size_t>(i)];  // only the oil is sold in parts of a litre
        // Adding 333 turns 2000 into 2333, a quantity that is not a whole number of units.
        lines.push_back(line(v, pick(1, 4) * 1000 + (v == variants[0] ? pick(0, 1) * 333 : 0), pick(0, 1999)));
      }
      return lines;
    };
    // One amount in five is 0, a card is named one time in three, and half the references are
    // empty, which exercises the ledger's choice between the bare payment type and the type with a
    // reference. `most` must be at least 1.
    auto random_pay = [&](std::int64_t most) {
      return pay(pick(0, 4) ? pick(1, most) : 0, pick(0, 2) ? std::nullopt : std::optional<std::int64_t>(card),
                 pick(0, 1) ? "" : "chq " + std::to_string(pick(1, 99)));
    };
    std::string name;
    json args;
    // Eleven equally likely draws: paired cases double the weight of new orders, receipts and
    // supplier payments, and 10 falls to default. A `continue` inside the switch goes on to the
    // next step, so neither the call nor the comparison below runs.
    switch (pick(0, 10)) {
      case 0:
      case 1:
        name = "save_purchase_order";
        // One discount in four is drawn up to 5000, which can exceed the value of a cheap order.
        args = {{"id", nullptr},
                {"input", input(any_of(suppliers), random_lines(),
                                {{"otherChargesPaisa", pick(0, 90)},
                                 {"discountPaisa", pick(0, 3) ? pick(0, 90) : pick(0, 5000)},
                                 {"supplierInvoiceNo", pick(0, 1) ? "" : "INV-" + std::to_string(pick(1, 999))}})},
                {"ordered", pick(0, 3) > 0}};
        break;
      case 2: {  // edit an order that has not been received, possibly moving it to another supplier
        auto open = ids("SELECT id FROM purchase_orders WHERE status IN ('draft', 'ordered') AND deleted_at IS NULL");
        if (open.empty()) continue;
        name = "save_purchase_order";
        args = {{"id", any_of(open)},
                {"input", input(any_of(suppliers), random_lines(), {{"otherChargesPaisa", pick(0, 90)}})},
                {"ordered", true}};
        break;
      }
      case 3:
      case 4: {
        auto open = ids("SELECT id FROM purchase_orders WHERE status IN ('draft', 'ordered', 'partial') AND "
                        "deleted_at IS NULL");
        if (open.empty()) continue;
        const auto po = any_of(open);
        json lines = json::array();
        // Items are included two times in three at 1000 or 2000, whatever was ordered. With orders
        // of 1000 to 4333 a receipt can thus be empty, short, full or above the order.
        for (auto item : ids("SELECT id FROM purchase_order_items WHERE po_id = " + std::to_string(po)))
          if (pick(0, 2) > 0) lines.push_back(recv(item, pick(1, 2) * 1000));
        name = "receive_purchase_order";
        args = {{"id", po}, {"input", {{"lines", lines}, {"close", pick(0, 3) == 0}, {"pay", random_pay(900)}}}};
        break;
      }
      case 5: {
        // One stock-in in four names no supplier; expect_cached_figures_plain leaves orders
        // without a supplier out.
        std::optional<std::int64_t> s;
        if (pick(0, 3) > 0) s = any_of(suppliers);
        name = "stock_in";
        args = {{"input", input(s, random_lines(), {{"otherChargesPaisa", pick(0, 30)}, {"discountPaisa", pick(0, 40)}})},
                {"pay", random_pay(2000)}};
        break;
      }
      case 6:
      case 7: {
        const auto s = any_of(suppliers);
        // Mostly live orders; now and then a deleted one, which is refused.
        auto orders = ids("SELECT id FROM purchase_orders WHERE supplier_id = " + std::to_string(s) +
                          (pick(0, 5) ? " AND deleted_at IS NULL" : ""));
        json po = nullptr;
        // A null order makes a payment on the account as a whole; one of the closing checks
        // requires that such payments occurred.
        if (!orders.empty() && pick(0, 2) > 0) po = any_of(orders);
        name = "pay_supplier";
        args = {{"input", {{"supplierId", s}, {"poId", po}, {"pay", random_pay(1500)}, {"note", pick(0, 1) ? "" : "part"}}}};
        break;
      }
      case 8: {
        auto payments = ids("SELECT id FROM supplier_payments WHERE deleted_at IS NULL");
        if (payments.empty()) continue;
        name = "delete_supplier_payment";
        args = {{"id", any_of(payments)}, {"reason", "entered twice"}};
        break;
      }
      case 9: {
        auto orders = ids("SELECT id FROM purchase_orders WHERE deleted_at IS NULL");
        if (orders.empty()) continue;
        // Drawn from all live orders whatever their status, so received and partly paid ones are
        // tried as well.
        name = pick(0, 1) ? "delete_purchase" : "cancel_purchase_order";
        args = {{"id", any_of(orders)}, {"reason", "wrong order"}};
        break;
      }
      default: {
        if (pick(0, 2) == 0) {  // an opening balance written or taken back, as the supplier screens do
          // The first pass must insert, as there is nothing to take back yet. If every row is
          // deleted later, the UPDATE's subquery gives NULL and changes nothing.
          if (pick(0, 1) || opening_no == 0) {
            // The amount may be negative, and a supplier can collect several rows. The numbered
            // note tells them apart in the ledger.
            h.exec("INSERT INTO supplier_opening_balances (uuid, supplier_id, amount_paisa, as_of_date, note, "
                   "created_at, updated_at) VALUES ('" +
                   new_ulid() + "', " + std::to_string(any_of(suppliers)) + ", " + std::to_string(pick(-3000, 3000)) +
                   ", '2026-10-" + std::to_string(pick(10, 12)) + "', 'ob " + std::to_string(++opening_no) +
                   "', 'x', 'x')");
          } else {
            // Any non-NULL value marks the row deleted, as the plain statements test for NULL
            // alone. SQLite's random() picks the row, not rng, so the seed does not fix which one
            // goes.
            h.exec("UPDATE supplier_opening_balances SET deleted_at = 'x' WHERE id = (SELECT id FROM "
                   "supplier_opening_balances WHERE deleted_at IS NULL ORDER BY random() LIMIT 1)");
          }
          // Its writer then stores the balance summed from the rows.
          h.exec("UPDATE suppliers SET balance_paisa = " + plain_balance_sql("suppliers.id"));
          // No command ran, so there is no answer to check; the change shows up in the next step
          // that compares.
          continue;
        }
        name = "return_to_supplier";
        args = {{"input",
                 {{"supplierId", any_of(suppliers)},
                  {"lines", {{{"variantId", any_of(variants)}, {"batchId", nullptr}, {"qtyMilli", 1000},
                              {"unitCostPaisa", pick(0, 1) ? json(pick(0, 400)) : json(nullptr)}}}},
                  {"reason", "damaged in transit"}}}};
      }
    }
    SCOPED_TRACE("step " + std::to_string(step) + " " + name + " " + args.dump());
    const Answer a = h.call(name, args);
    // Malformed arguments would mean that the test builds its input wrongly, and such calls would
    // exercise nothing.
    ASSERT_FALSE(a.bad_args()) << a;
    if (a.ok()) ++answered;
    // A bill photo on some orders: the ledger must not depend on the order rows.
    if (step % 17 == 0)
      h.exec("UPDATE purchase_orders SET bill_image = randomblob(5000), bill_image_mime = 'image/jpeg' WHERE id % 3 = 0");
    // Payment commands are compared each time they run, refused or not, and the others on every
    // fourth step, which keeps the run short while errors still surface close to their cause.
    if (step % 4 == 3 || name == "pay_supplier" || name == "delete_supplier_payment") {
      for (auto s : suppliers) {
        EXPECT_EQ(command_ledger(s), plain_ledger(s)) << "supplier " << s;
        ++compared;
      }
      if (a.ok() && (name == "pay_supplier" || name == "delete_supplier_payment")) {
        // The command's own answer is the ledger read inside its transaction.
        const std::int64_t s = a.body["supplierId"].get<std::int64_t>();
        // The supplier comes from the answer because a deletion's arguments hold just the payment
        // id. Comparing the whole body covers fields that command_ledger does not flatten.
        EXPECT_EQ(a.body, ok("supplier_ledger", {{"supplierId", s}}));
      }
      expect_cached_figures_plain();
    }
  }
  // Guards against a run that passes because nearly everything was refused or skipped.
  EXPECT_GT(answered, 120);
  // Four comparisons are counted for each checked step, so this needs at least 76 such steps.
  EXPECT_GT(compared, 300);
  // The runs reached the interesting states.
  EXPECT_GT(scalar("SELECT COUNT(*) FROM purchase_orders WHERE status = 'partial' AND deleted_at IS NULL"), 0);
  EXPECT_GT(scalar("SELECT COUNT(*) FROM purchase_orders WHERE status = 'received' AND deleted_at IS NULL"), 0);
  EXPECT_GT(scalar("SELECT COUNT(*) FROM purchase_orders WHERE deleted_at IS NOT NULL"), 0);
  EXPECT_GT(scalar("SELECT COUNT(*) FROM supplier_returns"), 0);
  EXPECT_GT(scalar("SELECT COUNT(*) FROM supplier_payments WHERE deleted_at IS NOT NULL"), 0);
  EXPECT_GT(scalar("SELECT COUNT(*) FROM supplier_payments WHERE po_id IS NULL AND deleted_at IS NULL"), 0);
  EXPECT_GT(scalar("SELECT COUNT(*) FROM supplier_opening_balances WHERE deleted_at IS NOT NULL"), 0);
  // The dates come from the random clock advances; with a single day, ordering by date would go
  // untested.
  EXPECT_GT(scalar("SELECT COUNT(DISTINCT business_date) FROM supplier_payments"), 3);
}

TEST_F(SpeedSupplierTest, AnExistingDatabaseGetsTheIndexesAtStartAndShowsTheSameLedgers) {
  const auto s = supplier("A Traders");
  const auto v = add_product({.name = "Oil", .code = "O", .unit = "l"});
  // Three ways to pay: 700 with the stock-in, 100 on that order afterwards, and 50 tied to no
  // order.
  const json view = ok("stock_in", {{"input", input(s, json::array({line(v, 2500, 1333)}))}, {"pay", pay(700)}});
  ok("pay_supplier", {{"input", {{"supplierId", s}, {"poId", view["id"]}, {"pay", pay(100)}, {"note", ""}}}});
  ok("pay_supplier", {{"input", {{"supplierId", s}, {"poId", nullptr}, {"pay", pay(50)}, {"note", ""}}}});
  // Without this check, dropping and regaining the indexes would prove nothing.
  ASSERT_EQ(speed_indexes(), 3);
  const auto before = command_ledger(s);
  // A database of the same version made before the indexes existed.
  h.exec("DROP INDEX idx_po_items_value; DROP INDEX idx_po_supplier_ledger; DROP INDEX idx_supplier_payments_po");
  ASSERT_EQ(speed_indexes(), 0);
  // The answers already match without the indexes: they may change the speed, not the result.
  EXPECT_EQ(command_ledger(s), before);
  h.restart();
  sign_in(admin_id);
  EXPECT_EQ(speed_indexes(), 3);
  // The indexes return without a version step. The 9 is a literal, so it has to change when the
  // schema version does.
  EXPECT_EQ(scalar("PRAGMA user_version"), 9);
  EXPECT_EQ(command_ledger(s), before);
  // `before` came from the command itself, so the plain statements are needed as an independent
  // witness.
  EXPECT_EQ(command_ledger(s), plain_ledger(s));
}

}  // namespace
}  // namespace qalix::test
