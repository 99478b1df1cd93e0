// A workshop for the job card commands: the counter's shop (admin 1,
// manager 2, cashier 3, the clock at 2026-12-13T08:15Z, 13:15 in Karachi)
// with job cards on, mechanics 7, 9 and 12 (13 has left), Bilal (1) with
// the car LEA-1234 (1) and a deleted car (3), Sana (2) with her car (2), a
// stocked part (10, Rs 500) and a service product (20). The admin is signed
// in; cards are saved through the router as the job dialog saves them.
#pragma once

#include <string>

#include "counter_fixture.h"

namespace qalix::test {

class JobCardsTest : public CounterTest {
 protected:
  static constexpr const char* kT = "'2026-01-01T00:00:00.000Z'";

  void SetUp() override {
    CounterTest::SetUp();
    modules({"vehicles", "services", "job_cards"});
    for (auto [id, name, active] : {std::tuple{7, "Asif", 1}, {9, "Bashir", 1}, {12, "Chand", 1}, {13, "Gone", 0}})
      h.exec("INSERT INTO staff (id, uuid, name, role, is_active, created_at, updated_at) VALUES (" +
             std::to_string(id) + ", 'S" + std::to_string(id) + "', '" + name + "', 'mechanic', " +
             std::to_string(active) + ", " + kT + ", " + kT + ")");
    h.exec(std::string("INSERT INTO customers (id, uuid, kind, name, phone, created_at, updated_at) VALUES ") +
           "(1, 'C1', 'individual', 'Bilal', '03001234567', " + kT + ", " + kT + "), " +
           "(2, 'C2', 'individual', 'Sana', '', " + kT + ", " + kT + ")");
    h.exec(std::string("INSERT INTO vehicles (id, uuid, customer_id, reg_no, vehicle_key, make, model, deleted_at, "
                       "created_at, updated_at) VALUES ") +
           "(1, 'VH1', 1, 'LEA-1234', 'LEA1234', 'Toyota', 'Corolla', NULL, " + kT + ", " + kT + "), " +
           "(2, 'VH2', 2, 'LHR-77', 'LHR77', '', '', NULL, " + kT + ", " + kT + "), " +
           "(3, 'VH3', 1, 'OLD-1', 'OLD1', '', '', " + kT + ", " + kT + ", " + kT + ")");
    product(10, "stock", "pcs", 50000, 30000);
    stock(10, 100000);
    product(20, "service", "", 20000);
    sign_in(1);
  }

  // A card of Bilal's car with no lines.
  static json input() {
    return {{"customerId", 1}, {"vehicleId", 1}, {"fuelLevel", "1/2"}, {"complaints", "Noise"},
            {"checklist", json::array()}, {"parts", json::array()}, {"labour", json::array()}, {"notes", ""}};
  }
  static json part(std::int64_t variant, std::int64_t qty, std::int64_t price, const std::string& notes = "") {
    return {{"variantId", variant}, {"qtyMilli", qty}, {"pricePaisa", price}, {"notes", notes}};
  }
  static json labour(const std::string& what, std::int64_t amount, std::optional<std::int64_t> mechanic = {}) {
    return {{"description", what}, {"mechanicStaffId", mechanic ? json(*mechanic) : json(nullptr)},
            {"hoursMilli", 1500}, {"amountPaisa", amount}};
  }

  Answer save(const json& in, std::optional<std::int64_t> id = {}) {
    return h.call("save_job_card", {{"id", id ? json(*id) : json(nullptr)}, {"input", in}});
  }
  // Saves and answers the new card's id (failing the test when refused).
  std::int64_t saved(const json& in) {
    auto r = save(in);
    EXPECT_TRUE(r.ok()) << r;
    return r.ok() ? r.body["id"].get<std::int64_t>() : 0;
  }
  json card(std::int64_t id) {
    auto r = h.call("get_job_card", {{"id", id}});
    EXPECT_TRUE(r.ok()) << r;
    return r.body;
  }
  // Saves the card's bill draft at the counter; answers the invoice id.
  std::int64_t bill(std::int64_t card_id) {
    auto d = h.call("job_card_draft", {{"id", card_id}});
    EXPECT_TRUE(d.ok()) << d;
    auto r = h.call("save_invoice", {{"draft", d.body}});
    EXPECT_TRUE(r.ok()) << r;
    return r.ok() ? r.body["invoice"]["id"].get<std::int64_t>() : 0;
  }
  std::string text(const std::string& sql) {
    auto db = h.state().db.lock();
    return db.conn().query_text(sql).value().value_or("NULL");
  }
};

}  // namespace qalix::test
