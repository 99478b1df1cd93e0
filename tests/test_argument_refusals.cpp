// How malformed arguments are refused, through the real commands: the text
// names the argument and the command, then what was found and what was
// wanted, and where inside the argument (keys only, never a list position).
// Enum values may also come as an object whose single key is the text.
#include <gtest/gtest.h>

#include <functional>

#include "catalog_fixture.h"

namespace qalix::test {
namespace {

class ArgumentRefusalTest : public CatalogTest {
 protected:
  // A save_product argument text whose product data `change` alters.
  static std::string save_args(const std::function<void(json&)>& change) {
    json data = product("Oil filter", "OF-1");
    change(data);
    return json{{"id", nullptr}, {"input", {{"data", data}, {"image", {{"kind", "keep"}}}}}}.dump();
  }
  // save_args with a name that ends in a lone high surrogate.
  static std::string lone_surrogate_in_name() {
    std::string args = save_args([](json& d) { d["name"] = "NAME"; });
    args.replace(args.find("\"NAME\""), 6, R"("98765\uD83D")");
    return args;
  }
  static std::string search_args(const json& kind) {
    return json{{"filter", {{"q", ""}, {"kind", kind}, {"includeInactive", false}, {"lowStock", false}}}}.dump();
  }
};

TEST_F(ArgumentRefusalTest, RefusalTextsNameTheArgumentTheValueAndWhatWasWanted) {
  struct Case {
    const char* command;
    std::string args;
    std::string text;
  };
  const std::string save = "invalid args `input` for command `save_product`: ";
  const Case cases[] = {
      // Numbers beyond 64 bits and lone surrogates are refused by argument.
      {"login", R"({"userId":9223372036854775808,"secret":"98765"})",
       "invalid args `userId` for command `login`: invalid value: integer `9223372036854775808`, expected a 64-bit "
       "integer"},
      {"login", R"({"userId":-9223372036854775809,"secret":"98765"})",
       "invalid args `userId` for command `login`: invalid value: integer `-9223372036854775809`, expected a 64-bit "
       "integer"},
      {"login", R"({"userId":1e400,"secret":"98765"})",
       "invalid args `userId` for command `login`: invalid value: a number out of range, expected a 64-bit integer"},
      // A count kept in 32 bits (a year) refuses what does not fit.
      {"sales_targets", R"({"year":2147483648})", "invalid args `year` for command `sales_targets`: integer out of range"},
      {"login", R"({"userId":1,"secret":"98765\ud800"})",
       "invalid args `secret` for command `login`: invalid value: a string with a lone surrogate, expected a string"},
      {"login", R"({"secret":"98765\udc00","userId":"7"})",
       "invalid args `userId` for command `login`: invalid type: a string, expected a 64-bit integer"},
      {"save_product", lone_surrogate_in_name(),
       save + "invalid value: a string with a lone surrogate, expected a string at data.name"},
      // An unknown enum text is named, with the texts that would do.
      {"save_product", save_args([](json& d) { d["commissionKind"] = "Percent"; }),
       save + "unknown variant `Percent`, expected one of `inherit`, `none`, `fixed`, `percent` at data.commissionKind"},
      {"save_product", save_args([](json& d) { d["commissionKind"] = {{"Percent", nullptr}}; }),
       save + "unknown variant `Percent`, expected one of `inherit`, `none`, `fixed`, `percent` at data.commissionKind"},
      // Inside a list the reason names the key, never the position.
      {"save_product",
       save_args([](json& d) {
         d["partNumbers"] = {{{"kind", "part"}, {"number", "A1"}}, {{"kind", "supersededBy"}, {"number", "B2"}}};
       }),
       save + "unknown variant `supersededBy`, expected one of `part`, `oem`, `alternate`, `superseded_by` at "
              "data.partNumbers.kind"},
      {"save_product", save_args([](json& d) { d["attributes"] = {{{"key", "Size"}, {"value", 5}}}; }),
       save + "invalid type: an integer, expected a string at data.attributes.value"},
      // A wrong type names what was wanted: an enum as "string or map", a
      // record by its name.
      {"save_product", save_args([](json& d) { d["kind"] = 1; }),
       save + "invalid type: an integer, expected string or map at data.kind"},
      {"save_product", save_args([](json& d) { d["tyre"] = "185/65 R15"; }),
       save + "invalid type: a string, expected struct TyreSpec at data.tyre"},
      {"save_product", save_args([](json& d) { d["partNumbers"] = {"A1"}; }),
       save + "invalid type: a string, expected struct PartNumber at data.partNumbers"},
      {"save_product", R"({"id":null,"input":{"data":[],"image":{"kind":"keep"}}})",
       save + "invalid type: an array, expected struct ProductData at data"},
      {"save_product", R"({"id":null,"input":{"data":"98765","image":{"kind":"keep"}}})",
       save + "invalid type: a string, expected struct ProductData at data"},
      {"save_product", R"({"id":null,"input":{"data":{},"image":{"kind":"Keep"}}})",
       save + "missing field `kind` at data"},
      // The object form of an enum: one key, and null as its value.
      {"search_products", search_args({{"stock", 1}}),
       "invalid args `filter` for command `search_products`: invalid type: an integer, expected unit variant at kind"},
      {"search_products", search_args({{"stock", nullptr}, {"service", nullptr}}),
       "invalid args `filter` for command `search_products`: invalid value: map, expected map with a single key at "
       "kind"},
      {"search_products", search_args(json::object()),
       "invalid args `filter` for command `search_products`: invalid value: map, expected map with a single key at "
       "kind"},
      {"set_module", R"({"module":"Tyre_specs","enabled":true})",
       "invalid args `module` for command `set_module`: unknown variant `Tyre_specs`, expected one of `vehicles`, "
       "`service_due`, `services`, `job_cards`, `tyre_specs`, `part_numbers`, `wash_packages`, `loose_units`, "
       "`variants`, `batches_expiry`, `serials`, `quick_sale`, `loyalty`, `exchanges`, `coupons`, `commission`, "
       "`targets`, `credit`, `gst`, `purchase_orders`, `warehouses`"},
      {"login", R"({"userId":"7","secret":"98765"})",
       "invalid args `userId` for command `login`: invalid type: a string, expected a 64-bit integer"},
      // Text that is not JSON at all keeps its whole-body answer.
      {"login", R"({"userId":1,"secret":"98765)",
       "invalid args for command `login`: invalid JSON: syntax error at byte 28"},
      {"login", R"({"userId":1,"secret\ud800":"98765"})",
       "invalid args for command `login`: invalid JSON: invalid text (bad UTF-8, surrogate or control character) at "
       "byte 26"},
  };
  for (const auto& c : cases) {
    const Answer a = h.call_text(c.command, c.args);
    ASSERT_TRUE(a.bad_args()) << c.args << " -> " << a;
    EXPECT_EQ(a.text, c.text) << c.args;
    EXPECT_EQ(a.text.find("98765"), std::string::npos) << "a value was echoed: " << a.text;
  }
}

TEST_F(ArgumentRefusalTest, AFaultInAKeyNoCommandReadsIsIgnored) {
  for (const char* extra : {R"("\ud800")", "18446744073709551616", "1e999", R"(["\udfff", {"a": 99999999999999999999}])"}) {
    const std::string args = R"({"filter":{"q":"","includeInactive":false,"lowStock":false,"note":)" +
                             std::string(extra) + R"(},"extra":)" + extra + "}";
    const Answer a = h.call_text("search_products", args);
    EXPECT_TRUE(a.ok()) << args << " -> " << a;
  }
}

TEST_F(ArgumentRefusalTest, EveryEnumArgumentTakesTheObjectForm) {
  // A module given as {"name": null} switches that module.
  const Answer on = h.call_text("set_module", R"({"module":{"tyre_specs":null},"enabled":true})");
  ASSERT_TRUE(on.ok()) << on;
  bool enabled = false;
  for (const auto& m : on.body["modules"])
    if (m["id"] == "tyre_specs") enabled = m["enabled"].get<bool>();
  EXPECT_TRUE(enabled);
  EXPECT_EQ(scalar("SELECT enabled FROM business_modules WHERE module = 'tyre_specs'"), 1);

  // A product kind in a filter, and the kinds inside a product.
  const auto id = ok("save_product", json::parse(save_args([](json& d) {
                       d["kind"] = {{"stock", nullptr}};
                       d["commissionKind"] = {{"percent", nullptr}};
                       d["commissionValue"] = 500;
                     })))["id"];
  const json stock = ok("search_products", json::parse(search_args({{"stock", nullptr}})));
  ASSERT_EQ(stock["total"], 1);
  EXPECT_EQ(stock["rows"][0]["id"], id);
  EXPECT_EQ(ok("search_products", json::parse(search_args({{"service", nullptr}})))["total"], 0);
  EXPECT_EQ(ok("get_product", {{"id", id}})["data"]["commissionKind"], "percent");
}

}  // namespace
}  // namespace qalix::test
