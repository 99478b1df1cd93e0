// A phone shop whose serialised units come in and go out by every door that
// moves a unit by its serial: the doors whose records can be undone (a
// stock-in, a receipt, a trade-in saved or added by a correction) with their
// undoes, the doors that are not undone and why, and the later lives of a
// unit; with the check that each level is its serials and a unit is on at
// most one live line with at most one open warranty.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/repo/sold_units.h"
#include "purchasing_fixture.h"
#include "record_fields.h"

namespace qalix::test {

class UnitUndo : public PurchasingTest {
 protected:
  void SetUp() override {
    PurchasingTest::SetUp();
    set_module("warehouses", true);
    // Used phones are bought back at the counter, where a trade-in is priced.
    const auto counter = open_phone_counter();
    phone = counter.phone;
    cover = counter.cover;
    sup = supplier("Acme");
    branch = add_warehouse("Branch");
  }

  // A phone taken in trade at 1,000 (a buy-back line), with its serials.
  json trade_in(json serials, std::int64_t qty = -1000) const {
    return sale_line(phone, 1000, std::move(serials), "buyback", qty);
  }
  // A bill selling a cover and taking phones in trade.
  json cover_and(json trade) const { return json::array({sale_line(cover, 1500), std::move(trade)}); }
  Answer save_bill(json lines) { return h.call("save_invoice", {{"draft", sale_draft(std::move(lines))}}); }
  std::int64_t bill(json lines) {
    const auto a = save_bill(std::move(lines));
    EXPECT_TRUE(a.ok()) << a;
    return a.ok() ? a.body["invoice"]["id"].get<std::int64_t>() : 0;
  }
  Answer correct(std::int64_t invoice) {
    const auto d = h.call("invoice_draft", {{"id", invoice}});
    EXPECT_TRUE(d.ok()) << d;
    return h.call("edit_invoice", {{"id", invoice}, {"draft", d.body}, {"reason", "wrong price"}});
  }
  std::int64_t phone_line(std::int64_t invoice) {
    return scalar("SELECT id FROM invoice_items WHERE kind = 'product' AND invoice_id = " + std::to_string(invoice) +
                  " AND variant_id = " + std::to_string(phone));
  }

  // A door that books a unit in by its serial; the record it wrote, as the
  // undo doors take it.
  struct BringIn {
    std::string field;  // where it reads the serial, as the records name it
    std::function<std::int64_t(const std::string& serial)> call;
  };
  std::vector<BringIn> bring_ins() {
    return {
        {"adjust_stock /input/serials",
         [this](const std::string& s) {
           ok("adjust_stock", adjust(phone, "add", 1000, {{"serials", json::array({s})}}));
           return std::int64_t{0};
         }},
        {"stock_in /input/lines/*/serials",
         [this](const std::string& s) {
           const auto a = stock_in(input(sup, json::array({line(phone, 1000, 100, {{"serials", json::array({s})}})})));
           EXPECT_TRUE(a.ok()) << a;
           return a.ok() ? a.body["id"].get<std::int64_t>() : 0;
         }},
        {"receive_purchase_order /input/lines/*/serials",
         [this](const std::string& s) {
           const auto po = ok("save_purchase_order", {{"id", nullptr},
                                                      {"input", input(sup, json::array({line(phone, 1000, 100)}))},
                                                      {"ordered", true}});
           const auto a =
               receive_po(po["id"], json::array({recv(po["items"][0]["id"], 1000, {{"serials", json::array({s})}})}));
           EXPECT_TRUE(a.ok()) << a;
           return po["id"].get<std::int64_t>();
         }},
        {"branch file /lines/*/serials",
         [this](const std::string& s) {
           ok("import_branch_transfer", {{"path", branch_file("PH", "", json::array({s}))}});
           return std::int64_t{0};
         }},
        {"save_invoice /draft/lines/*/serials",
         [this](const std::string& s) { return bill(cover_and(trade_in({s}))); }},
        {"edit_invoice /draft/lines/*/serials",
         [this](const std::string& s) {
           // A cover sold, the trade-in added by its correction.
           const auto id = bill(json::array({sale_line(cover, 1500)}));
           auto d = h.call("invoice_draft", {{"id", id}}).body;
           d["lines"].push_back(trade_in({s}));
           d["payments"] = json::array();
           d["payInFull"] = true;
           const auto a = h.call("edit_invoice", {{"id", id}, {"draft", d}, {"reason", "took his old phone"}});
           EXPECT_TRUE(a.ok()) << a;
           return id;
         }},
    };
  }

  // What undoes the record a door wrote.
  std::map<std::string, std::function<Answer(std::int64_t record)>> undoes_of(const std::string& field) {
    const auto delete_purchase = [this](std::int64_t id) {
      return h.call("delete_purchase", {{"id", id}, {"reason", "entered twice"}});
    };
    const auto delete_bill = [this](std::int64_t id) {
      return h.call("delete_invoice", {{"id", id}, {"reason", "entered twice"}});
    };
    const auto correct_bill = [this](std::int64_t id) { return correct(id); };
    if (field.starts_with("stock_in") || field.starts_with("receive_purchase_order"))
      return {{"delete_purchase", delete_purchase}};
    if (field.starts_with("save_invoice") || field.starts_with("edit_invoice"))
      return {{"delete_invoice", delete_bill}, {"edit_invoice", correct_bill}};
    return {};
  }

  // The fields that carry serials whose moves no door undoes, and why.
  const std::map<std::string, std::string> kNoUndo = {
      {"adjust_stock /input/serials", "an adjustment is not undone: another adjustment or a count sets it right"},
      {"branch file /lines/*/serials", "a branch file taken in is not undone"},
      {"save_purchase_order /input/lines/*/serials", "an order keeps no serials: they come with the goods"},
      {"preview_invoice /draft/lines/*/serials", "a preview writes nothing"},
      {"exchange /input/draft/lines/*/serials", "the new bill of an exchange is never undone"},
      {"create_return /input/lines/*/serials", "a credit note is not undone"},
      {"exchange /input/lines/*/serials", "a credit note is not undone"},
      {"exchange_value /lines/*/serials", "a preview writes nothing"},
      {"transfer_stock /input/lines/*/serials", "a move between warehouses is not undone"},
      {"export_branch_transfer /input/lines/*/serials",
       "undone only in its own write, when its file cannot be placed: the unit has had no other life"},
      {"return_to_supplier /input/lines/*/serials", "a return to the supplier is not undone"},
  };

  // The later lives of a unit in stock in the main warehouse.
  std::vector<std::pair<std::string, std::function<void(const std::string&)>>> lives() {
    std::vector<std::pair<std::string, std::function<void(const std::string&)>>> out = {
        {"sold", [this](const std::string& s) { bill(json::array({sale_line(phone, 40000, {s})})); }},
        {"returned damaged",
         [this](const std::string& s) {
           const auto sold = bill(json::array({sale_line(phone, 40000, {s})}));
           ok("create_return", {{"input", {{"invoiceId", sold},
                                           {"lines", {{{"invoiceItemId", phone_line(sold)}, {"qtyMilli", 1000},
                                                       {"restock", false}, {"serials", {s}}}}},
                                           {"refundMethod", "cash"}, {"paymentTypeId", nullptr},
                                           {"reason", "screen dead"}}}});
         }},
        {"sent to its supplier",
         [this](const std::string& s) {
           ok("return_to_supplier", {{"input", {{"supplierId", sup}, {"warehouseId", nullptr},
                                                {"lines", {{{"variantId", phone}, {"batchId", nullptr},
                                                            {"qtyMilli", 1000}, {"unitCostPaisa", nullptr},
                                                            {"serials", {s}}}}},
                                                {"reason", "faulty"}}}});
         }},
        {"moved to another warehouse",
         [this](const std::string& s) {
           ok("transfer_stock", {{"input", {{"fromWarehouseId", nullptr}, {"toWarehouseId", branch},
                                            {"lines", {{{"variantId", phone}, {"batchId", nullptr},
                                                        {"qtyMilli", 1000}, {"serials", {s}}}}},
                                            {"notes", ""}}}});
         }},
    };
    for (const auto& door : bring_ins())
      out.push_back({"sold and brought in again by " + door.field, [this, door](const std::string& s) {
                       bill(json::array({sale_line(phone, 40000, {s})}));
                       door.call(" " + s + " ");
                     }});
    return out;
  }

  // Each serialised model's level in each warehouse is its serials in stock
  // there; a unit sold to a bill line is on that one live line, and any other
  // unit (in stock, gone, handed back by an undone trade-in) on none; at most
  // one of its warranties is not void.
  void expect_one_place(const std::string& step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM (SELECT v.id AS variant, w.id AS warehouse FROM product_variants v "
                     "JOIN products p ON p.id = v.product_id CROSS JOIN warehouses w WHERE p.is_serialized = 1) x "
                     "WHERE (SELECT COALESCE(SUM(qty_milli), 0) FROM stock_levels l WHERE l.variant_id = x.variant "
                     "AND l.warehouse_id = x.warehouse) <> 1000 * (SELECT COUNT(*) FROM serials s WHERE "
                     "s.variant_id = x.variant AND s.warehouse_id = x.warehouse AND s.status = 'in_stock')"),
              0)
        << "a level apart from its serials";
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM serials s WHERE (SELECT COUNT(*) FROM invoice_item_lots l JOIN "
                     "invoice_items it ON it.id = l.invoice_item_id JOIN invoices i ON i.id = it.invoice_id WHERE "
                     "l.serial_id = s.id AND i.deleted_at IS NULL AND l.qty_milli > l.returned_milli AND "
                     QX_LOT_HOLDS_ITS_UNIT ") <> (s.status = 'sold' AND s.invoice_item_id IS NOT NULL)"),
              0)
        << "a unit on no live line or on two";
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM (SELECT serial_id FROM warranties WHERE serial_id IS NOT NULL AND "
                     "status <> 'void' GROUP BY serial_id HAVING COUNT(*) > 1)"),
              0)
        << "two open warranties of one unit";
    expect_levels_match_log();
  }

  std::int64_t phone = 0, cover = 0, sup = 0, branch = 0;
};

}  // namespace qalix::test
