// A running back end for the purchasing tests: the stock catalogue of
// StockTest, suppliers made through their command, and builders for the
// purchase-order, receipt and payment arguments.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "services/transfer_file.h"
#include "stock_fixture.h"

namespace qalix::test {

class PurchasingTest : public StockTest {
 protected:
  void SetUp() override {
    StockTest::SetUp();
    set_module("purchase_orders", true);
  }

  // A counter bill of `lines` (retail, walk-in, paid in full) as the
  // save_invoice and preview_invoice commands take it.
  static json sale_draft(json lines) {
    json d = json::parse(R"({"layout": "retail", "walkinName": "", "walkinPhone": "", "gstInvoice": false,
      "gstInvoiceNo": "", "invoiceDiscountKind": "none", "invoiceDiscountValue": 0, "serviceChargesPaisa": 0,
      "shippingPaisa": 0, "payments": [], "payInFull": true, "collectPreviousPaisa": 0, "serviceMen": [],
      "additionalText": "", "notes": ""})");
    d["lines"] = std::move(lines);
    return d;
  }
  // One line of such a bill: `qty` of `variant` at `price`, with its serials when given.
  static json sale_line(std::int64_t variant, std::int64_t price, json serials = nullptr,
                        const char* kind = "product", std::int64_t qty = 1000) {
    json l = {{"kind", kind}, {"variantId", variant}, {"qtyMilli", qty}, {"unitPricePaisa", price},
              {"lineDiscountPaisa", 0}};
    if (!serials.is_null()) l["serials"] = std::move(serials);
    return l;
  }

  // A branch-transfer file of one line of `code`, with the batch number or
  // the serial, checksummed as a sender would; its path.
  std::string branch_file(const std::string& code, const std::string& batch_no, json serials) {
    services::transfer_file::TransferFile f;
    f.format = "zuq-transfer/1";
    f.fileId = new_ulid();
    f.fromShop = "North";
    services::transfer_file::FileLine l;
    l.code = code;
    l.name = "x";
    l.qtyMilli = 1000;
    l.unitCostPaisa = 10;
    l.batchNo = batch_no;
    if (!batch_no.empty()) l.expiryDate = "2027-12-31";
    for (const auto& s : serials) l.serials.push_back(s.get<std::string>());
    f.lines.push_back(l);
    f.checksum = services::transfer_file::transfer_file_checksum(f);
    const auto path = h.root() / ("branch-" + f.fileId + ".json");
    std::ofstream(path, std::ios::binary) << services::transfer_file::render_transfer_file(f);
    return path.string();
  }

  // A phone shop's counter: a phone sold by serial at 400 with a 12-month
  // warranty, in "Used phones", whose goods are bought back at the counter,
  // and a cover at 15 with 50 in stock; prices typed at the counter (a
  // trade-in is priced there). The serials module is on.
  struct PhoneCounter {
    std::int64_t phone = 0;
    std::int64_t cover = 0;
  };
  PhoneCounter open_phone_counter() {
    set_module("serials", true);
    PhoneCounter out;
    out.phone = add_product({.name = "Phone", .code = "PH", .is_serialized = true});
    out.cover = add_product({.name = "Cover", .code = "CV"});
    h.exec("INSERT INTO categories (uuid, name, allow_purchase, created_at, updated_at) VALUES "
           "('USED', 'Used phones', 1, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
    h.exec("UPDATE products SET warranty_months = 12, category_id = (SELECT id FROM categories WHERE uuid = "
           "'USED') WHERE id = " + std::to_string(product_of(out.phone)));
    h.exec("UPDATE product_variants SET retail_price_paisa = 40000 WHERE id = " + std::to_string(out.phone));
    h.exec("UPDATE product_variants SET retail_price_paisa = 1500 WHERE id = " + std::to_string(out.cover));
    EXPECT_TRUE(h.call("adjust_stock", adjust(out.cover, "add", 50000)).ok());
    h.exec("UPDATE shop_settings SET price_edit_mode = 'editable'");
    return out;
  }

  std::int64_t supplier(const std::string& name) {
    auto a = ok("save_supplier", {{"id", nullptr},
                                  {"input",
                                   {{"companyName", name}, {"contactPerson", ""}, {"phone", ""}, {"phone2", ""},
                                    {"email", ""}, {"address", ""}, {"city", ""}, {"ntn", ""}, {"notes", ""},
                                    {"isActive", true}}}});
    return a["id"].get<std::int64_t>();
  }

  static json line(std::int64_t variant, std::int64_t qty, std::int64_t price, json extra = json::object()) {
    json l = {{"variantId", variant}, {"unitId", nullptr},   {"qtyMilli", qty},    {"pricePaisa", price},
              {"retailPricePaisa", nullptr}, {"discountedPricePaisa", nullptr}, {"updatePrices", false},
              {"batchNo", ""},       {"mfgDate", nullptr},   {"expiryDate", nullptr}};
    for (auto& [k, v] : extra.items()) l[k] = v;
    return l;
  }

  static json input(std::optional<std::int64_t> supplier_id, json lines, json extra = json::object()) {
    json in = {{"supplierId", supplier_id ? json(*supplier_id) : json(nullptr)},
               {"warehouseId", nullptr},
               {"supplierInvoiceNo", ""},
               {"lines", lines},
               {"discountPaisa", 0},
               {"otherChargesPaisa", 0},
               {"notes", ""},
               {"billImage", {{"kind", "keep"}}}};
    for (auto& [k, v] : extra.items()) in[k] = v;
    return in;
  }

  static json pay(std::int64_t amount, std::optional<std::int64_t> type = std::nullopt, const std::string& ref = "") {
    return {{"amountPaisa", amount}, {"paymentTypeId", type ? json(*type) : json(nullptr)}, {"reference", ref}};
  }

  static json recv(std::int64_t item, std::int64_t qty, json extra = json::object()) {
    json r = {{"poItemId", item}, {"qtyMilli", qty}, {"batchNo", ""}, {"mfgDate", nullptr}, {"expiryDate", nullptr}};
    for (auto& [k, v] : extra.items()) r[k] = v;
    return r;
  }

  Answer save(const json& in, bool ordered = true, std::optional<std::int64_t> id = std::nullopt) {
    return h.call("save_purchase_order", {{"id", id ? json(*id) : json(nullptr)}, {"input", in}, {"ordered", ordered}});
  }
  Answer receive_po(std::int64_t id, const json& lines, bool close = false, const json& money = pay(0)) {
    return h.call("receive_purchase_order", {{"id", id}, {"input", {{"lines", lines}, {"close", close}, {"pay", money}}}});
  }
  Answer stock_in(const json& in, const json& money = pay(0)) {
    return h.call("stock_in", {{"input", in}, {"pay", money}});
  }

  std::int64_t payment_type(const std::string& code) {
    return scalar("SELECT id FROM payment_types WHERE code = '" + code + "'");
  }
  std::int64_t balance(std::int64_t supplier_id) {
    return scalar("SELECT balance_paisa FROM suppliers WHERE id = " + std::to_string(supplier_id));
  }

  // Rows of the tables a refused purchasing call must leave alone, and the
  // series counters it must not draw from.
  std::string footprint() {
    std::string out;
    for (const char* t : {"purchase_orders", "purchase_order_items", "supplier_payments", "supplier_returns",
                          "supplier_return_items", "inventory_log", "stock_levels", "serials", "batches",
                          "product_prices_history", "audit_log"})
      out += std::string(t) + "=" + std::to_string(scalar(std::string("SELECT COUNT(*) FROM ") + t)) + " ";
    auto db = h.state().db.lock();
    for (const char* k : {"seq_po", "seq_supplier_return"}) {
      auto v = db->query_text("SELECT value FROM app_meta WHERE key = ?1", k);
      out += std::string(k) + "=" + (v.ok() && *v ? **v : "-") + " ";
    }
    auto sums = db->query_text(
        "SELECT group_concat(id || ':' || balance_paisa || ':' || updated_at) FROM suppliers");
    out += sums.ok() && *sums ? **sums : "";
    return out;
  }

  // What every purchasing command keeps: each supplier's ledger closes on its
  // stored balance, each order's paid amount is its live payments (its
  // payable amount without a supplier), every stock level matches its log.
  void expect_accounts_hold() {
    auto db_ids = [&](const std::string& sql) {
      std::vector<std::int64_t> ids;
      auto db = h.state().db.lock();
      auto st = db->prepare(sql);
      while (st.ok() && st->step().value()) ids.push_back(st->int_at(0).value());
      return ids;
    };
    for (auto s : db_ids("SELECT id FROM suppliers")) {
      auto l = ok("supplier_ledger", {{"supplierId", s}});
      EXPECT_EQ(l["balancePaisa"].get<std::int64_t>(), balance(s)) << "supplier " << s;
    }
    for (auto po : db_ids("SELECT id FROM purchase_orders WHERE deleted_at IS NULL")) {
      auto v = ok("get_purchase_order", {{"id", po}});
      std::int64_t live = 0;
      for (const auto& p : v["payments"]) live += p["amountPaisa"].get<std::int64_t>();
      const std::int64_t want = v["supplierId"].is_null() ? v["payablePaisa"].get<std::int64_t>() : live;
      EXPECT_EQ(v["paidPaisa"].get<std::int64_t>(), want) << v["poNo"];
    }
    expect_levels_match_log();
  }
};

}  // namespace qalix::test
