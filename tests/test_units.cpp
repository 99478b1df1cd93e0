// Units of measure, shop-wide conversions and the conversion graph.
#include <gtest/gtest.h>

#include "catalog_fixture.h"
#include "services/units.h"

namespace qalix::test {
namespace {

using services::units::ConversionEdge;
using services::units::walk_conversion_graph;

// The walk is called directly with made-up unit ids and edges, so these cases need no database. An
// edge {from, to, factor} says that one from-unit is factor/1000 to-units, and it can be walked
// backwards by dividing.
TEST(ConversionGraph, ChainsExactFractionsAndRoundsOnce) {
  // Units: A=1, B=2, C=3, D=4, E=5.
  struct Case {
    const char* what;
    // Order matters: where two routes have equally many hops, the edge listed earlier decides.
    // From 1 to 4 over 2 gives 2 x 5 = 10000, while over 3 it would give 3 x 1 = 3000.
    std::vector<ConversionEdge> edges;
    std::int64_t from, to;
    // The factor in thousandths, or nullopt when there is no route within three hops, or the
    // result rounds to zero or does not fit 64 bits.
    std::optional<std::int64_t> want;
  };
  // The fraction is kept exact over the hops and rounded at the end: C to A is 2/12, so 1000/6 =
  // 166.67 gives 167. In the last case the product of two factors passes 64 bits on the way, yet
  // dividing by the third brings it back to 1000000000000, so overflow may be judged on the
  // reduced result, not on a step.
  const std::vector<Case> cases = {
      {"same unit, no edges", {}, 7, 7, 1000},
      {"no edges", {}, 1, 2, std::nullopt},
      {"an edge of factor 0 leads nowhere", {{1, 2, 0}}, 2, 1, std::nullopt},
      {"A to C over B", {{1, 2, 12000}, {3, 2, 2000}}, 1, 3, 6000},
      {"C to A rounds 1/6 half up", {{1, 2, 12000}, {3, 2, 2000}}, 3, 1, 167},
      {"B to A", {{1, 2, 12000}, {3, 2, 2000}}, 2, 1, 83},
      {"2.5 rounds up", {{1, 2, 400000}}, 2, 1, 3},
      {"ml to l", {{1, 2, 1000000}}, 2, 1, 1},
      {"below one milli-unit", {{1, 2, 3785412}}, 2, 1, std::nullopt},
      {"three hops", {{1, 2, 2000}, {2, 3, 2000}, {3, 4, 2000}}, 1, 4, 8000},
      {"four hops are too many", {{1, 2, 2000}, {2, 3, 2000}, {3, 4, 2000}, {4, 5, 2000}}, 1, 5, std::nullopt},
      {"first route of the shortest length wins",
       {{1, 2, 2000}, {1, 3, 3000}, {2, 4, 5000}, {3, 4, 1000}},
       1,
       4,
       10000},
      {"beyond 64 bits", {{1, 2, 1000000000000}, {2, 3, 1000000000000}, {3, 4, 1000000000000}}, 1, 4, std::nullopt},
      {"huge but reduced back into range",
       {{1, 2, 1000000000000}, {2, 3, 1000000000000}, {4, 3, 1000000000000}},
       1,
       4,
       1000000000000},
  };
  for (const auto& c : cases) EXPECT_EQ(walk_conversion_graph(c.edges, c.from, c.to), c.want) << c.what;
}

class UnitsTest : public CatalogTest {};

TEST_F(UnitsTest, NewDatabaseHasTheSeededUnitsAndFactors) {
  auto all = ok("list_all_units");
  ASSERT_EQ(all.size(), 38u);
  EXPECT_EQ(all[1]["code"], "L");
  // The same count as the full list, so each seeded unit starts out active.
  EXPECT_EQ(ok("list_units").size(), 38u);

  // The call succeeds even when there is no usable factor; the body is then null, which is why the
  // checks below compare with nullptr instead of expecting a refusal.
  auto convert = [&](const std::string& a, const std::string& b) {
    return ok("convert_units", {{"fromUnitId", unit(a)}, {"toUnitId", unit(b)}});
  };
  EXPECT_EQ(convert("gal_us", "ml"), 3785412);
  EXPECT_EQ(convert("ml", "gal_us"), nullptr);  // 0.264 milli-units
  // Two hops over grams: 453.592 kg thousandths, and 1000 g / 453.592 g.
  EXPECT_EQ(convert("lb", "kg"), 454);
  // 1000000 / 453592 = 2.20462, which is 2204.62 thousandths and rounds up.
  EXPECT_EQ(convert("kg", "lb"), 2205);
  EXPECT_EQ(convert("gal_us", "pt"), 8000);
  EXPECT_EQ(convert("pt", "gal_us"), 125);
  EXPECT_EQ(convert("L", "ml"), 1000000);
  EXPECT_EQ(convert("ml", "L"), 1);
  EXPECT_EQ(convert("gallon", "L"), nullptr);  // shops size their own gallons
  // A unit against itself is 1000 before any route is needed, so this answer does not prove that
  // the unit exists.
  EXPECT_EQ(ok("convert_units", {{"fromUnitId", 999}, {"toUnitId", 999}}), 1000);
}

TEST_F(UnitsTest, ShopConversionsAreValidatedAndUniquePerPair) {
  const auto box = unit("box"), pcs = unit("pcs"), bag = unit("bag");
  // A null id creates a row and a number edits that row. The helper gives back the message key of
  // a refusal, or "ok" when the save went through.
  auto save = [&](json id, std::int64_t from, std::int64_t to, std::int64_t factor) {
    return refusal("save_unit_conversion",
                   {{"id", id}, {"input", {{"fromUnitId", from}, {"toUnitId", to}, {"factorMilli", factor}}}});
  };
  // The factor must lie between 1 and 1000000000000 thousandths, and the two units must exist and
  // differ. The upper bound itself is accepted below.
  EXPECT_EQ(save(nullptr, box, pcs, 0), "errors.conversion");
  EXPECT_EQ(save(nullptr, box, pcs, -5), "errors.conversion");
  EXPECT_EQ(save(nullptr, box, pcs, 1000000000001), "errors.conversion");
  EXPECT_EQ(save(nullptr, box, box, 1000), "errors.conversion");
  EXPECT_EQ(save(nullptr, box, 99999, 1000), "errors.conversion");
  // Counted after the refusals, so the next check ties exactly one audit row to the one save that
  // succeeds.
  const auto audits = audit_count();
  EXPECT_EQ(save(nullptr, box, pcs, 1000000000000), "ok");
  EXPECT_EQ(audit_count(), audits + 1);
  // A pair is taken in both directions, because a stored box to pcs row already answers pcs to box
  // by division. A second row could contradict it.
  EXPECT_EQ(save(nullptr, pcs, box, 5000), "errors.conversionTaken");
  EXPECT_EQ(save(nullptr, box, pcs, 5000), "errors.conversionTaken");
  // Still the first factor: neither refused save overwrote it.
  EXPECT_EQ(ok("convert_units", {{"fromUnitId", box}, {"toUnitId", pcs}}), 1000000000000);

  const auto row = scalar("SELECT id FROM unit_conversions WHERE from_unit_id = " + std::to_string(box));
  EXPECT_EQ(save(row, box, pcs, 24000), "ok");  // its own pair, a new factor
  // 1000 x 1000 / 24000 = 41.67, rounded to 42.
  EXPECT_EQ(ok("convert_units", {{"fromUnitId", pcs}, {"toUnitId", box}}), 42);
  const auto dozen = scalar("SELECT id FROM unit_conversions WHERE from_unit_id = " + std::to_string(unit("dozen")));
  // An edit is held to the same rule as a new row: the dozen's row cannot move onto the pair that
  // box holds.
  EXPECT_EQ(save(dozen, box, pcs, 12000), "errors.conversionTaken");
  EXPECT_EQ(save(123456, bag, pcs, 12000), "not_found");

  // A two-letter reason is refused and the row stays, as the next call still finds it to delete.
  EXPECT_EQ(refusal("delete_unit_conversion", {{"id", row}, {"reason", "no"}}), "errors.reasonRequired");
  auto after = ok("delete_unit_conversion", {{"id", row}, {"reason", "  wrong box  "}});
  // The answer is the list that remains. This test added one conversion and removed it, so 24 is
  // also the seeded count.
  EXPECT_EQ(after.size(), 24u);
  EXPECT_EQ(refusal("delete_unit_conversion", {{"id", row}, {"reason", "again"}}), "not_found");
  // The reason is stored without its surrounding spaces.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM audit_log WHERE action = 'delete' AND reason = 'wrong box'"), 1);
}

TEST_F(UnitsTest, UnitCodesNamesAndUse) {
  auto save = [&](json id, const std::string& code, const std::string& name, bool fractional, bool active) {
    return refusal("save_unit", {{"id", id},
                                 {"input",
                                  {{"code", code}, {"name", name}, {"isFractional", fractional}, {"isActive", active}}}});
  };
  struct Case {
    std::string code;
    std::string want;
  };
  // Letters of other scripts, digits, the underscore and a superscript pass; inner spaces, slashes
  // and hyphens do not. Length is measured after trimming: the padded code has 12 characters and
  // is accepted, 13 are refused.
  for (const auto& c : std::vector<Case>{{"fl_oz2", "ok"},
                                         {"m²", "ok"},
                                         {"گز", "ok"},
                                         {"  abcdefghijkl  ", "ok"},
                                         {"abcdefghijklm", "errors.unitCode"},
                                         {"a b", "errors.unitCode"},
                                         {"a/b", "errors.unitCode"},
                                         {"a-b", "errors.unitCode"},
                                         {"   ", "errors.unitCode"}})
    EXPECT_EQ(save(nullptr, c.code, "Some unit", false, true), c.want) << c.code;
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM units WHERE code = 'abcdefghijkl'"), 1);
  // Codes clash regardless of case, but a unit does not clash with itself, so the next save may
  // change kg to KG.
  EXPECT_EQ(save(nullptr, "KG", "Kilo", true, true), "errors.unitTaken");
  EXPECT_EQ(save(unit("kg"), "KG", "Kilogram", true, true), "ok");
  EXPECT_EQ(save(nullptr, "x1", std::string(41, 'n'), false, true), "errors.nameRequired");
  EXPECT_EQ(save(424242, "x2", "Nothing", false, true), "not_found");
  // The same missing id as above, but with a code in use: the clash is reported ahead of the
  // missing row.
  EXPECT_EQ(save(424242, "pcs", "Nothing", false, true), "errors.unitTaken");

  // A unit a live product is stocked in cannot be switched off, nor stop
  // being fractional while some stock of it holds a fraction.
  h.exec("INSERT INTO products (uuid, name, unit_id, sale_unit_id, created_at, updated_at) VALUES ('P1', 'Oil', " +
       std::to_string(unit("L")) + ", " + std::to_string(unit("L")) + ", 'x', 'x')");
  h.exec("INSERT INTO product_variants (uuid, product_id, is_default, created_at, updated_at) "
       "VALUES ('V1', (SELECT id FROM products WHERE uuid = 'P1'), 1, 'x', 'x')");
  // 1500 is one and a half litres, the fraction that later blocks the switch to whole units.
  h.exec("INSERT INTO stock_levels (variant_id, warehouse_id, qty_milli, updated_at) VALUES "
       "((SELECT id FROM product_variants WHERE uuid = 'V1'), (SELECT id FROM warehouses WHERE is_default = 1), "
       "1500, 'x')");
  EXPECT_EQ(save(unit("L"), "L", "Litre", true, false), "errors.unitInUse");
  // With both changes asked for at once, being in use is reported first.
  EXPECT_EQ(save(unit("L"), "L", "Litre", false, false), "errors.unitInUse");
  EXPECT_EQ(save(unit("L"), "L", "Litre", false, true), "errors.unitFractionalInUse");
  // Two whole litres: the unit may now stop being fractional though the product still uses it.
  h.exec("UPDATE stock_levels SET qty_milli = 2000");
  EXPECT_EQ(save(unit("L"), "L", "Litre", false, true), "ok");
  // A soft delete is enough to release the unit; the product, variant and stock rows are all still
  // there.
  h.exec("UPDATE products SET deleted_at = 'x'");
  EXPECT_EQ(save(unit("L"), "L", "Litre", false, false), "ok");
  auto all = ok("list_all_units");
  EXPECT_EQ(all.back()["code"], "L");  // inactive units come last
  EXPECT_FALSE(all.back()["isActive"].get<bool>());
}

TEST_F(UnitsTest, ProductUnitChoicesListBaseOwnAndShopUnits) {
  h.exec("INSERT INTO products (uuid, name, unit_id, created_at, updated_at) VALUES ('P1', 'Bolt', " +
       std::to_string(unit("pcs")) + ", 'x', 'x')");
  const auto pid = scalar("SELECT id FROM products WHERE uuid = 'P1'");
  h.exec("INSERT INTO product_variants (uuid, product_id, is_default, retail_price_paisa, created_at, updated_at) "
       "VALUES ('V1', " + std::to_string(pid) + ", 1, 250, 'x', 'x')");
  // The price is passed as SQL text so that a row can be given NULL, meaning no price of its own.
  auto own = [&](const std::string& uuid, const std::string& from, std::int64_t factor, int sellable,
                 const std::string& price) {
    h.exec("INSERT INTO unit_conversions (uuid, product_id, from_unit_id, to_unit_id, factor_milli, sellable, "
         "sale_price_paisa, created_at, updated_at) VALUES ('" + uuid + "', " + std::to_string(pid) + ", " +
         std::to_string(unit(from)) + ", " + std::to_string(unit("pcs")) + ", " + std::to_string(factor) + ", " +
         std::to_string(sellable) + ", " + price + ", 'x', 'x')");
  };
  // Carton goes in before box, yet box is expected first below, so the list does not follow
  // insertion order.
  own("C2", "carton", 24000, 0, "5500");
  own("C1", "box", 12000, 1, "NULL");
  auto list = ok("product_units", {{"productId", pid}});
  ASSERT_EQ(list.size(), 5u);  // pcs, box, carton, then dozen and pair over shop-wide rows
  EXPECT_EQ(list[0], json::parse(R"({"unitId":)" + std::to_string(unit("pcs")) +
                                 R"(,"code":"pcs","name":"Piece","isFractional":false,"factorMilli":1000,
                                 "source":"base","sellable":true,"pricePaisa":250})"));
  EXPECT_EQ(list[1]["code"], "box");
  // Without its own price the box costs the piece price times its factor: 250 x 12 = 3000.
  EXPECT_EQ(list[1]["pricePaisa"], 3000);
  EXPECT_EQ(list[2]["code"], "carton");
  // The carton's own price wins over the computed 250 x 24 = 6000. It is listed although it is not
  // sellable, so callers must read that flag.
  EXPECT_EQ(list[2]["pricePaisa"], 5500);
  EXPECT_FALSE(list[2]["sellable"].get<bool>());
  EXPECT_EQ(list[3]["code"], "dozen");
  EXPECT_EQ(list[3]["source"], "shop");
  EXPECT_EQ(list[3]["pricePaisa"], 3000);
  EXPECT_EQ(list[4]["code"], "pair");
  // Shop-wide units are priced from the piece as well: 250 x 2 = 500.
  EXPECT_EQ(list[4]["pricePaisa"], 500);

  h.exec("UPDATE products SET deleted_at = 'x'");
  EXPECT_EQ(refusal("product_units", {{"productId", pid}}), "not_found");
}

TEST_F(UnitsTest, CashiersWithoutTheFlagCannotChangeUnits) {
  sign_in(add_user("cashier", Role::cashier, false));
  EXPECT_EQ(refusal("save_unit", {{"id", nullptr},
                                  {"input", {{"code", "xx"}, {"name", "X"}, {"isFractional", false}, {"isActive", true}}}}),
            "forbidden");
  // Reading the units stays open to the cashier; the refusal covers the change.
  EXPECT_EQ(ok("list_all_units").size(), 38u);
  // With no session the refusal is a different one, not_authenticated instead of forbidden, even
  // for a plain read.
  h.state().session.clear();
  EXPECT_EQ(refusal("list_units", json::object()), "not_authenticated");
}

}  // namespace
}  // namespace qalix::test
