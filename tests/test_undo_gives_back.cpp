// An undo gives back what its record ended. A record that took a sold phone
// in (a stock-in, a receipt, a trade-in) ended that sale's claims on it; its
// undo (deleting the record, or correcting the IMEI on the trade-in) puts the
// phone back on the bill that sold it, with its warranty as it was, and that
// bill's return, correction and deletion work again. A phone the record
// brought in new is on the books nowhere after its undo.
//
// Checked after every answer, over the table of doors and later lives of the
// unit undo tests and over seeded random walks of every door and undo: each
// unit's status, place and holding line are what the newest movement of its
// standing records says, and each warranty is open exactly while its unit is
// on its line.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "unit_undo_fixture.h"

namespace qalix::test {
namespace {

class UndoGivesBack : public UnitUndo {
 protected:
  // Where each unit whose serial starts with `prefix` should be, read from
  // the movement log alone, against where its row says it is; and each of
  // their warranties, open exactly while its unit is sold on its line of a
  // live bill. A record is a source type and id whose movements of the unit
  // do not sum to zero; a movement without a source id is a record of its
  // own. The newest movement of such a record says: brought in, in stock
  // where the unit last moved to; sold by a bill, on the bill's line while
  // its lot is not returned (came back damaged: "returned"), a live bill;
  // sent to the supplier, "returned"; written off; sent to a branch. No such
  // movement: "returned", in no warehouse, on no line. Empty when all hold.
  std::string unit_faults(const std::string& prefix) {
    const std::string like = "'" + prefix + "%'";
    std::string out = h.rows(
        "WITH u AS (SELECT s.id, s.serial, s.status, s.warehouse_id AS wh, s.invoice_item_id AS line,\n"
        " (SELECT g.id FROM inventory_log g WHERE g.variant_id = s.variant_id AND g.serial_id = s.id AND\n"
        "  (g.source_id IS NULL OR (SELECT SUM(r.qty_milli) FROM inventory_log r WHERE r.variant_id = g.variant_id\n"
        "   AND r.serial_id = g.serial_id AND r.source_type = g.source_type AND r.source_id = g.source_id) <> 0)\n"
        "  ORDER BY g.id DESC LIMIT 1) AS gid,\n"
        " (SELECT n.id FROM inventory_log n WHERE n.variant_id = s.variant_id AND n.serial_id = s.id\n"
        "  ORDER BY n.id DESC LIMIT 1) AS nid\n"
        " FROM serials s WHERE s.serial LIKE " + like + "),\n"
        "e AS (SELECT u.*, g.source_type AS st, g.qty_milli AS q, n.warehouse_id AS nwh, n.qty_milli AS nq,\n"
        " (SELECT l.invoice_item_id FROM invoice_item_lots l JOIN invoice_items it ON it.id = l.invoice_item_id\n"
        "  WHERE it.invoice_id = g.source_id AND l.serial_id = u.id AND l.qty_milli > 0\n"
        "  AND l.returned_milli < l.qty_milli ORDER BY l.id DESC LIMIT 1) AS open_line,\n"
        " (SELECT i.deleted_at IS NULL FROM invoices i WHERE i.id = g.source_id) AS bill_live\n"
        " FROM u LEFT JOIN inventory_log g ON g.id = u.gid LEFT JOIN inventory_log n ON n.id = u.nid),\n"
        "x AS (SELECT e.*,\n"
        " CASE WHEN gid IS NULL THEN 'returned' WHEN q > 0 THEN 'in_stock'\n"
        "  WHEN st = 'invoice' THEN CASE WHEN NOT bill_live THEN 'sold on a deleted bill'\n"
        "   WHEN open_line IS NULL THEN 'returned' ELSE 'sold' END\n"
        "  WHEN st = 'supplier_return' THEN 'returned' WHEN st = 'adjustment' THEN 'written_off'\n"
        "  WHEN st = 'transfer' THEN 'transferred' ELSE 'moved by ' || st END AS want,\n"
        " CASE WHEN gid IS NOT NULL AND q < 0 AND st = 'invoice' THEN open_line END AS want_line\n"
        " FROM e)\n"
        "SELECT 'unit', serial, status, 'should be', want, 'warehouse', wh, 'line', line, 'should be', want_line\n"
        "FROM x WHERE status IS NOT want OR line IS NOT want_line\n"
        " OR (want = 'in_stock' AND (wh IS NOT nwh OR nq <= 0)) OR (gid IS NULL AND wh IS NOT NULL)");
    out += h.rows(
        "SELECT 'warranty', w.id, s.serial, w.status FROM warranties w JOIN serials s ON s.id = w.serial_id\n"
        "WHERE s.serial LIKE " + like + " AND (w.status <> 'void') <> (s.status = 'sold' AND\n"
        " s.invoice_item_id = w.invoice_item_id AND EXISTS(SELECT 1 FROM invoice_items it JOIN invoices i\n"
        " ON i.id = it.invoice_id WHERE it.id = w.invoice_item_id AND i.deleted_at IS NULL))");
    return out;
  }
  void expect_units_where_records_say(const std::string& prefix, const std::string& step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(unit_faults(prefix), "");
    expect_one_place(step);
  }

  // A phone `imei` in stock, then sold on a bill whose warranty of it was
  // claimed with a note; the bill's id.
  std::int64_t sold_with_claimed_warranty(const std::string& imei) {
    ok("adjust_stock", adjust(phone, "add", 1000, {{"serials", json::array({imei})}}));
    const auto sold = bill(json::array({sale_line(phone, 40000, {imei})}));
    ok("set_warranty_status", {{"id", warranty_of(sold)}, {"status", "claimed"}, {"note", "screen flickers"}});
    return sold;
  }
  std::int64_t warranty_of(std::int64_t invoice) {
    return scalar("SELECT id FROM warranties WHERE invoice_item_id = " + std::to_string(phone_line(invoice)));
  }
  std::string warranty_text(std::int64_t invoice) {
    return h.rows("SELECT status, notes FROM warranties WHERE invoice_item_id = " +
                  std::to_string(phone_line(invoice)));
  }
  // The phone on the bill's line, as the bill's view and the serial's row say.
  void expect_on_bill(std::int64_t invoice, const std::string& imei) {
    EXPECT_EQ(h.rows("SELECT status, invoice_item_id FROM serials WHERE serial = '" + imei + "'"),
              "sold|" + std::to_string(phone_line(invoice)) + "|\n");
    EXPECT_EQ(ok("get_invoice", {{"id", invoice}})["items"][0]["offBillSerials"], json::array());
  }
  Answer give_back_phone(std::int64_t invoice, const std::string& imei) {
    return h.call("create_return", {{"input", {{"invoiceId", invoice},
                                               {"lines", {{{"invoiceItemId", phone_line(invoice)}, {"qtyMilli", 1000},
                                                           {"restock", true}, {"serials", {imei}}}}},
                                               {"refundMethod", "cash"}, {"paymentTypeId", nullptr},
                                               {"reason", "changed his mind"}}}});
  }
  // The trade-in bill corrected with another IMEI on its buy-back line (the
  // cashier typed the wrong one).
  Answer correct_imei(std::int64_t invoice, const std::string& right) {
    auto d = h.call("invoice_draft", {{"id", invoice}}).body;
    for (auto& l : d["lines"])
      if (l["kind"] == "buyback") l["serials"] = json::array({right});
    return h.call("edit_invoice", {{"id", invoice}, {"draft", d}, {"reason", "wrong IMEI"}});
  }

  // The undoes a shop owner uses on a record that took the wrong phone in.
  std::vector<std::pair<std::string, std::function<Answer(std::int64_t, int)>>> undoes_giving_back(
      const std::string& field) {
    if (field.starts_with("stock_in") || field.starts_with("receive_purchase_order"))
      return {{"delete_purchase", [this](std::int64_t id, int) {
                 return h.call("delete_purchase", {{"id", id}, {"reason", "wrong phone"}});
               }}};
    return {{"delete_invoice",
             [this](std::int64_t id, int) { return h.call("delete_invoice", {{"id", id}, {"reason", "wrong phone"}}); }},
            {"the IMEI corrected",
             [this](std::int64_t id, int n) { return correct_imei(id, "RIGHT-" + std::to_string(n)); }}};
  }
};

// A sold phone taken in by each door whose record can be undone, and each
// undo: the first bill holds it again, its claimed warranty as it was, and
// its correction, return and deletion go through.
TEST_F(UndoGivesBack, AnUndoPutsASoldPhoneBackOnItsBill) {
  int n = 0;
  for (const auto& door : bring_ins()) {
    for (const auto& [undo_name, undo] : undoes_giving_back(door.field)) {
      if (undoes_of(door.field).empty()) continue;
      ++n;
      const std::string imei = "GB" + std::to_string(n) + "-";
      SCOPED_TRACE(door.field + ", " + undo_name);
      const auto sold = sold_with_claimed_warranty(imei);
      const auto record = door.call(imei);
      expect_units_where_records_say(imei, "taken in");
      ASSERT_EQ(scalar("SELECT status = 'void' FROM warranties WHERE id = " + std::to_string(warranty_of(sold))), 1);

      const auto a = undo(record, n);
      ASSERT_TRUE(a.ok()) << a;
      expect_units_where_records_say(imei, "undone");
      expect_on_bill(sold, imei);
      EXPECT_EQ(warranty_text(sold), "claimed|screen flickers|\n");
      EXPECT_EQ(ok("deletion_refusal", {{"deletion", "invoice"}, {"id", sold}}), nullptr);

      // The bill is the customer's again: corrected, then the phone returned.
      const auto fixed = correct(sold);
      EXPECT_TRUE(fixed.ok()) << fixed;
      expect_units_where_records_say(imei, "its bill corrected");
      const auto back = give_back_phone(sold, imei);
      EXPECT_TRUE(back.ok()) << back;
      expect_units_where_records_say(imei, "returned on its bill");
      EXPECT_EQ(h.rows("SELECT status FROM serials WHERE serial = '" + imei + "'"), "in_stock|\n");
    }
  }
  EXPECT_EQ(n, 6);  // a stock-in, a receipt, and the two undoes of each trade-in door
}

// Deleting the record leaves the sold phone's bill deletable again, and
// deleting both bills, in either order, leaves the phone in stock with the
// record that first bought it.
TEST_F(UndoGivesBack, BothBillsDeletedInEitherOrderLeaveThePhoneInStock) {
  for (const bool trade_in_first : {true, false}) {
    SCOPED_TRACE(trade_in_first ? "the trade-in deleted first" : "the sale deleted first");
    const std::string imei = trade_in_first ? "BOTH-A" : "BOTH-B";
    const auto bought = stock_in(input(sup, json::array({line(phone, 1000, 30000, {{"serials", json::array({imei})}})})));
    ASSERT_TRUE(bought.ok()) << bought;
    const auto sold = bill(json::array({sale_line(phone, 40000, {imei})}));
    const auto traded = bill(cover_and(trade_in({imei})));
    expect_units_where_records_say(imei, "traded in");
    for (const auto id : trade_in_first ? std::vector{traded, sold} : std::vector{sold, traded}) {
      if (id == traded && !trade_in_first) {
        // With its sale deleted the phone never left the shop: taking it in
        // again by a correction of the trade-in is refused, nothing written.
        const auto before = h.all_rows();
        EXPECT_EQ(correct(traded).message_key(), "errors.serialInStock");
        EXPECT_TRUE(h.all_rows() == before);
      }
      const auto a = h.call("delete_invoice", {{"id", id}, {"reason", "entered twice"}});
      ASSERT_TRUE(a.ok()) << a;
      expect_units_where_records_say(imei, "bill deleted");
    }
    EXPECT_EQ(h.rows("SELECT status, warehouse_id FROM serials WHERE serial = '" + imei + "'"),
              "in_stock|" + std::to_string(main_wh) + "|\n");
    EXPECT_EQ(level(phone, main_wh), 1000);
    // The stock-in holds its phone again.
    EXPECT_EQ(ok("get_purchase_order", {{"id", bought.body["id"]}})["deleteEffect"]["refusal"], nullptr);
    ASSERT_TRUE(h.call("delete_purchase", {{"id", bought.body["id"]}, {"reason", "entered twice"}}).ok());
    EXPECT_EQ(level(phone, main_wh), 0);
    expect_units_where_records_say(imei, "its stock-in deleted");
  }
}

// A unit written off and added again by two adjustments has left the stock-in
// that brought it and come back by another record: the stock-in's undo is
// refused, naming it, and writes nothing.
TEST_F(UndoGivesBack, TwoAdjustmentsOfOneUnitAreTwoRecords) {
  const auto bought = stock_in(input(sup, json::array({line(phone, 1000, 30000, {{"serials", json::array({"ADJ-1"})}})})));
  ASSERT_TRUE(bought.ok()) << bought;
  ok("adjust_stock", adjust(phone, "write_off", 1000, {{"serials", json::array({"ADJ-1"})}}));
  ok("adjust_stock", adjust(phone, "add", 1000, {{"serials", json::array({"ADJ-1"})}}));
  expect_units_where_records_say("ADJ-", "written off and added");
  const auto before = h.all_rows();
  const auto a = h.call("delete_purchase", {{"id", bought.body["id"]}, {"reason", "entered twice"}});
  EXPECT_EQ(a.message_key(), "errors.serialsSold") << a;
  EXPECT_EQ(a.body.value("detailValues", json()).value("serial", ""), "ADJ-1") << a;
  EXPECT_TRUE(h.all_rows() == before);
}

// A refusal names what became of each unit: one back in stock by another
// record names that record (a credit note, a trade-in bill, an adjustment,
// which has no number); one only moved to another warehouse says where it is;
// and a phone whose trade-in was undone is not the shop's.
TEST_F(UndoGivesBack, ARefusalNamesWhatBecameOfTheUnit) {
  const auto sold_and = [this](const std::string& imei, const std::function<void()>& back) {
    const auto a = stock_in(input(sup, json::array({line(phone, 1000, 30000, {{"serials", json::array({imei})}})})));
    EXPECT_TRUE(a.ok()) << a;
    const auto sold = bill(json::array({sale_line(phone, 40000, {imei})}));
    back();
    return std::pair{a.body["id"].get<std::int64_t>(), sold};
  };
  std::int64_t sold = 0;
  const auto returned = sold_and("WHY-1", [&] {});
  sold = returned.second;
  ASSERT_TRUE(give_back_phone(sold, "WHY-1").ok());
  const auto traded = sold_and("WHY-2", [&] { bill(cover_and(trade_in({"WHY-2"}))); });
  const auto added = sold_and("WHY-3", [&] { ok("adjust_stock", adjust(phone, "add", 1000, {{"serials", json::array({"WHY-3"})}})); });
  const auto moved = stock_in(input(sup, json::array({line(phone, 1000, 30000, {{"serials", json::array({"WHY-4"})}})})));
  ASSERT_TRUE(moved.ok()) << moved;
  ok("transfer_stock", {{"input", {{"fromWarehouseId", nullptr}, {"toWarehouseId", branch},
                                   {"lines", {{{"variantId", phone}, {"batchId", nullptr}, {"qtyMilli", 1000},
                                               {"serials", json::array({"WHY-4"})}}}},
                                   {"notes", ""}}}});
  const auto number = [this](const char* sql) { return h.rows(sql).substr(0, h.rows(sql).find('|')); };
  const std::string credit_note = number("SELECT return_no FROM returns ORDER BY id DESC LIMIT 1");
  const std::string trade_bill = number("SELECT invoice_no FROM invoices ORDER BY id DESC LIMIT 1 OFFSET 1");
  for (const auto& [why, purchase, detail] : std::vector<std::tuple<std::string, std::int64_t, json>>{
           {"returned on a credit note", returned.first,
            {"errors.serialBackInOn", {{"serial", "WHY-1"}, {"warehouse", "Main"}, {"record", credit_note}}}},
           {"traded in", traded.first,
            {"errors.serialBackInOn", {{"serial", "WHY-2"}, {"warehouse", "Main"}, {"record", trade_bill}}}},
           {"added by an adjustment", added.first,
            {"errors.serialBackInByAdjustment", {{"serial", "WHY-3"}, {"warehouse", "Main"}}}},
           {"moved to another warehouse", moved.body["id"].get<std::int64_t>(),
            {"errors.serialInWarehouse", {{"serial", "WHY-4"}, {"warehouse", "Branch"}}}},
       }) {
    SCOPED_TRACE(why);
    const auto before = h.all_rows();
    const auto a = h.call("delete_purchase", {{"id", purchase}, {"reason", "entered twice"}});
    EXPECT_EQ(a.message_key(), "errors.serialsSold") << a;
    EXPECT_EQ((json{a.body.value("detailKey", ""), a.body.value("detailValues", json())}), detail) << a;
    EXPECT_TRUE(h.all_rows() == before);
  }

  // Traded in new and the bill deleted: selling it names it as not the shop's.
  const auto in_trade = bill(cover_and(trade_in({"WHY-5"})));
  ASSERT_TRUE(h.call("delete_invoice", {{"id", in_trade}, {"reason", "wrong phone"}}).ok());
  const auto a = save_bill(json::array({sale_line(phone, 40000, {"WHY-5"})}));
  EXPECT_EQ(a.message_key(), "errors.serialNotInStock") << a;
  EXPECT_EQ((json{a.body.value("detailKey", ""), a.body.value("detailValues", json())}),
            (json{"errors.serialNotTheShops", {{"serial", "WHY-5"}}}))
      << a;
}

// Before the save, the preview says what it will do with each unit a
// buy-back line names (the same unit named again is refused, as the save
// refuses it), and how many more the quantity asks for; a correction's
// preview keeps the unit its bill took in.
TEST_F(UndoGivesBack, ThePreviewSaysWhatTheSaveDoesWithEachImei) {
  ok("adjust_stock", adjust(phone, "add", 3000, {{"serials", json::array({"SOLD-1", "STOCK-1", "GONE-1"})}}));
  bill(json::array({sale_line(phone, 40000, json::array({"SOLD-1"}))}));
  ok("adjust_stock", adjust(phone, "write_off", 1000, {{"serials", json::array({"GONE-1"})}}));
  const auto sold_no = h.rows("SELECT invoice_no FROM invoices ORDER BY id DESC LIMIT 1");
  const auto preview = [this](const json& draft, json editing = nullptr) {
    const auto a = h.call("preview_invoice", {{"draft", draft}, {"editingId", std::move(editing)}});
    EXPECT_TRUE(a.ok()) << a;
    return a.body;
  };
  // Each unit's serial, its word and what names it (the bill, the refusal, the status).
  const auto words = [](const json& line) {
    json out = json::array();
    for (const auto& u : line["unitsIn"]) {
      json w = {u["serial"], u["fate"]};
      if (u["fate"] == "from_sale") w.push_back(u["invoiceNo"]);
      if (u["fate"] == "refused") w.push_back(u["detailKey"].get<std::string>().empty() ? u["messageKey"] : u["detailKey"]);
      if (u["fate"] == "back_in") w.push_back(u["status"]);
      out.push_back(w);
    }
    return out;
  };
  // Covers enough to pay for six phones bought back.
  const auto lines = json::array(
      {sale_line(cover, 1500, nullptr, "product", 5000), trade_in({" NEW-1 ", "new 1", "SOLD-1", "STOCK-1", "GONE-1"}, -6000)});
  const auto seen = preview(sale_draft(lines));
  EXPECT_EQ(words(seen["lines"][1]),
            (json::array({{"NEW-1", "new_unit"},
                          {"new 1", "refused", "errors.serialInvalid"},
                          {"SOLD-1", "from_sale", sold_no.substr(0, sold_no.find('|'))},
                          {"STOCK-1", "refused", "errors.serialInWarehouse"},
                          {"GONE-1", "back_in", "written_off"}})));
  EXPECT_TRUE(seen["warnings"].dump().find("pos.serialsNeeded") != std::string::npos) << seen["warnings"];
  // No buy-back line of an item sold by serial: nothing to say.
  EXPECT_EQ(preview(sale_draft(json::array({sale_line(cover, 1500)})))["lines"][0]["unitsIn"], json::array());
  // A correction's preview: the unit the bill took in stays.
  const auto traded = bill(cover_and(trade_in({"NEW-1"})));
  const auto draft = h.call("invoice_draft", {{"id", traded}}).body;
  EXPECT_EQ(words(preview(draft, traded)["lines"][1]), json::array({{"NEW-1", "kept"}}));
}

// A file whose bring-in kept nothing of what it ended (made by the previous
// version, or restored from a backup) finds the bill in the movement log: the
// phone goes back on it, its warranty active again.
TEST_F(UndoGivesBack, AFileThatKeptNothingFindsTheBillInTheLog) {
  const auto sold = sold_with_claimed_warranty("OLD-1");
  const auto traded = bill(cover_and(trade_in({"OLD-1"})));
  h.exec("DELETE FROM unit_claims_ended");
  h.exec("DELETE FROM warranty_claims_ended");
  ASSERT_TRUE(h.call("delete_invoice", {{"id", traded}, {"reason", "wrong phone"}}).ok());
  expect_units_where_records_say("OLD-", "undone");
  expect_on_bill(sold, "OLD-1");
  EXPECT_EQ(warranty_text(sold), "active|screen flickers|\n");
}

// Every door whose record can be undone, every undo, every later life of the
// unit: after each answer the unit is where its records say.
TEST_F(UndoGivesBack, EveryUndoOverEveryLifeKeepsUnitsWhereTheirRecordsSay) {
  int n = 0;
  for (const auto& door : bring_ins()) {
    for (const auto& [undo_name, undo] : undoes_of(door.field)) {
      {
        const std::string imei = "LIFE" + std::to_string(++n) + "-";
        SCOPED_TRACE(door.field + ", " + undo_name + ", no later life");
        const auto record = door.call(imei);
        expect_units_where_records_say(imei, "brought in");
        EXPECT_TRUE(undo(record).ok());
        expect_units_where_records_say(imei, "undone");
      }
      for (const auto& [life, live] : lives()) {
        const std::string imei = "LIFE" + std::to_string(++n) + "-";
        SCOPED_TRACE(door.field + ", " + undo_name + ", " + life);
        const auto record = door.call(imei);
        expect_units_where_records_say(imei, "brought in");
        live(imei);
        expect_units_where_records_say(imei, "after its life");
        EXPECT_FALSE(undo(record).ok());
        expect_units_where_records_say(imei, "undo refused");
      }
    }
  }
}

// Seeded random walks over two phones: every door that moves them and every
// undo, in any order. After each answer the units are where their records
// say, and a refusal writes nothing; a failure prints its walk.
class UndoWalks : public UndoGivesBack {
 protected:
  struct Walk {
    std::string prefix;
    std::vector<std::string> imeis;
    std::vector<std::int64_t> bills, trade_ins, purchases;
    std::ostringstream steps;
  };

  // The rows a refusal must leave alone: every unit of the walk, their
  // warranties and lots, and the count of movements and audit entries.
  std::string footprint(const Walk& w) {
    const std::string like = "'" + w.prefix + "%'";
    return h.rows("SELECT * FROM serials WHERE serial LIKE " + like) +
           h.rows("SELECT w.* FROM warranties w JOIN serials s ON s.id = w.serial_id WHERE s.serial LIKE " + like) +
           h.rows("SELECT l.* FROM invoice_item_lots l JOIN serials s ON s.id = l.serial_id WHERE s.serial LIKE " +
                  like) +
           h.rows("SELECT COUNT(*) FROM inventory_log") + h.rows("SELECT COUNT(*) FROM audit_log") +
           h.rows("SELECT COUNT(*) FROM unit_claims_ended") + h.rows("SELECT COUNT(*) FROM warranty_claims_ended");
  }

  template <typename T>
  static T pick(std::mt19937& rng, const std::vector<T>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
  }

  // One step of the walk; what it did and how it was answered go to its log.
  Answer step(std::mt19937& rng, Walk& w) {
    const std::string imei = pick(rng, w.imeis);
    auto note = [&](const std::string& what) { w.steps << "  " << what << " " << imei; };
    switch (std::uniform_int_distribution<int>(0, 10)(rng)) {
      case 0: {
        note("stock-in");
        const auto a = stock_in(input(sup, json::array({line(phone, 1000, 30000, {{"serials", json::array({imei})}})})));
        if (a.ok()) w.purchases.push_back(a.body["id"].get<std::int64_t>());
        return a;
      }
      case 1:
      case 2: {
        note("sold");
        const auto a = save_bill(json::array({sale_line(phone, 40000, {imei})}));
        if (a.ok()) w.bills.push_back(a.body["invoice"]["id"].get<std::int64_t>());
        return a;
      }
      case 3: {
        note("traded in");
        const auto a = save_bill(cover_and(trade_in({imei})));
        if (a.ok()) w.trade_ins.push_back(a.body["invoice"]["id"].get<std::int64_t>());
        return a;
      }
      case 4: {
        std::vector<std::int64_t> all = w.bills;
        all.insert(all.end(), w.trade_ins.begin(), w.trade_ins.end());
        if (all.empty()) break;
        const auto id = pick(rng, all);
        w.steps << "  bill " << id << " deleted";
        return h.call("delete_invoice", {{"id", id}, {"reason", "entered twice"}});
      }
      case 5: {
        if (w.trade_ins.empty()) break;
        const auto id = pick(rng, w.trade_ins);
        note("trade-in " + std::to_string(id) + " corrected to");
        return correct_imei(id, imei);
      }
      case 6: {
        if (w.bills.empty()) break;
        const auto id = pick(rng, w.bills);
        w.steps << "  bill " << id << " corrected";
        return correct(id);
      }
      case 7: {
        if (w.purchases.empty()) break;
        const auto id = pick(rng, w.purchases);
        w.steps << "  stock-in " << id << " deleted";
        return h.call("delete_purchase", {{"id", id}, {"reason", "entered twice"}});
      }
      case 8: {
        if (w.bills.empty()) break;
        const auto id = pick(rng, w.bills);
        const bool restock = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
        note(std::string("returned ") + (restock ? "to stock" : "damaged") + " from bill " + std::to_string(id));
        return h.call("create_return",
                      {{"input", {{"invoiceId", id},
                                  {"lines", {{{"invoiceItemId", phone_line(id)}, {"qtyMilli", 1000},
                                              {"restock", restock}, {"serials", {imei}}}}},
                                  {"refundMethod", "cash"}, {"paymentTypeId", nullptr},
                                  {"reason", "changed his mind"}}}});
      }
      case 9: {
        const bool add = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
        note(add ? "added by an adjustment" : "written off by an adjustment");
        return h.call("adjust_stock", adjust(phone, add ? "add" : "write_off", 1000, {{"serials", json::array({imei})}}));
      }
      default: {
        note("sent to the supplier");
        return h.call("return_to_supplier",
                      {{"input", {{"supplierId", sup}, {"warehouseId", nullptr},
                                  {"lines", {{{"variantId", phone}, {"batchId", nullptr}, {"qtyMilli", 1000},
                                              {"unitCostPaisa", nullptr}, {"serials", {imei}}}}},
                                  {"reason", "faulty"}}}});
      }
    }
    // Nothing of that kind yet: a stock-in instead.
    note("stock-in");
    const auto a = stock_in(input(sup, json::array({line(phone, 1000, 30000, {{"serials", json::array({imei})}})})));
    if (a.ok()) w.purchases.push_back(a.body["id"].get<std::int64_t>());
    return a;
  }
};

TEST_F(UndoWalks, UnitsStayWhereTheirRecordsSay) {
  constexpr int kWalks = 200, kSteps = 8;
  int failed = 0;
  for (int seed = 1; seed <= kWalks && failed < 3; ++seed) {
    std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));
    Walk w;
    w.prefix = "W" + std::to_string(seed) + "-";
    w.imeis = {w.prefix + "A", w.prefix + "B"};
    for (int i = 0; i < kSteps; ++i) {
      const auto before = footprint(w);
      const auto a = step(rng, w);
      w.steps << ": " << (a.ok() ? std::string("done") : a.message_key()) << "\n";
      std::string faults = unit_faults(w.prefix);
      if (!a.ok() && footprint(w) != before) faults += "a refusal wrote\n";
      if (!faults.empty()) {
        ADD_FAILURE() << "walk " << seed << ":\n" << w.steps.str() << faults;
        ++failed;
        break;
      }
    }
  }
  expect_one_place("after every walk");
}

}  // namespace
}  // namespace qalix::test
