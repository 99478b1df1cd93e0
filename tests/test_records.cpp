// Records of the interface as the front end sends and receives them: keys in
// declaration order, keys that may be absent, enums by their exact texts.
#include <gtest/gtest.h>

#include "commands/accounts.h"
#include "commands/admin.h"
#include "commands/cashbook.h"
#include "commands/customers.h"
#include "commands/dashboard.h"
#include "commands/due.h"
#include "commands/expenses.h"
#include "commands/inventory.h"
#include "commands/jobcards.h"
#include "commands/printing.h"
#include "commands/profile.h"
#include "commands/purchases.h"
#include "commands/registration.h"
#include "commands/reports.h"
#include "commands/retail.h"
#include "commands/sales.h"
#include "commands/setup.h"
#include "core/error.h"
#include "core/wire_text.h"
#include "db/repo/invoices.h"
#include "db/repo/products/products.h"
#include "services/invoice/records.h"
#include "services/stock.h"
#include "services/summary.h"

namespace qalix {
namespace {

using json = wire::json;

// Returns just the message: an empty string means the decode succeeded. The decoded value is
// dropped, so a test that needs it calls wire::decode itself.
template <class T>
std::string decode_error(const json& j) {
  T v{};
  std::string err;
  return wire::decode(j, v, err) ? std::string() : err;
}

TEST(Records, AdjustInputMayLeaveOutItsSerialsOnly) {
  // warehouseId and batchId are present with the value null, while serials is absent altogether.
  // The dump below must keep that difference: null is written back, an absent key is not.
  json j = {{"variantId", 5}, {"warehouseId", nullptr}, {"batchId", nullptr}, {"mode", "count"},
            {"qtyMilli", 2500}, {"reason", "recount"}};
  commands::inventory::AdjustInput in;
  std::string err;
  ASSERT_TRUE(wire::decode(j, in, err)) << err;
  EXPECT_FALSE(in.serials.has_value());
  EXPECT_EQ(in.mode, commands::inventory::AdjustMode::count);
  // Written back: every key but the absent one, in declaration order.
  EXPECT_EQ(wire::to_json(in).dump(),
            R"({"variantId":5,"warehouseId":null,"batchId":null,"mode":"count","qtyMilli":2500,"reason":"recount"})");
  // From here j holds all seven keys, so the loop below can take away one at a time from a
  // complete record.
  j["serials"] = {"S1", "S2"};
  ASSERT_TRUE(wire::decode(j, in, err)) << err;
  EXPECT_EQ(in.serials->size(), 2u);

  for (const char* key : {"variantId", "mode", "qtyMilli", "reason"}) {
    // A fresh copy for each key leaves exactly one key missing, so the message can name no other
    // field.
    json missing = j;
    missing.erase(key);
    EXPECT_EQ(decode_error<commands::inventory::AdjustInput>(missing), "missing field `" + std::string(key) + "`");
  }
}

TEST(Records, EnumsTakeExactlyTheirTexts) {
  using commands::inventory::AdjustMode;
  for (const char* text : {"add", "remove", "count", "damage", "dispose_damaged", "write_off"}) {
    AdjustMode m{};
    std::string err;
    EXPECT_TRUE(wire::decode(json(text), m, err)) << text;
    EXPECT_EQ(wire::to_json(m), json(text));
  }
  // Near misses in case, separator and spacing: the decoder must neither trim nor fold what it
  // reads, and an empty text is no value either.
  for (const char* text : {"Add", "write-off", "writeOff", "", " add"}) {
    AdjustMode m{};
    std::string err;
    EXPECT_FALSE(wire::decode(json(text), m, err)) << text;
  }
  using commands::cashbook::CashKind;
  for (const char* text : {"opening", "to_owner", "from_owner", "other_in", "other_out"}) {
    CashKind k{};
    std::string err;
    EXPECT_TRUE(wire::decode(json(text), k, err)) << text;
  }
}

// A sample of the wire's own: a C++ keyword among its texts.
enum class Tint { red, deep_blue, default_ };
// The third value ends in an underscore because default is a keyword. On the wire the underscore
// goes: default_ travels as "default", and the text "default_" is refused below.
QX_ENUM(Tint, "tests/wire", red, deep_blue, default_)

TEST(Wire, EnumTextHelpersRoundTripEveryValueAndOnlyItsExactText) {
  const auto values = wire::enum_values<Tint>();
  // The values must come in declaration order; the "expected one of" list in the error message
  // further down has the same order.
  ASSERT_EQ(values, (std::array{Tint::red, Tint::deep_blue, Tint::default_}));
  for (const Tint t : values) {
    const auto text = wire::enum_to_text(t);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(wire::enum_from_text<Tint>(*text), t) << *text;
    // The JSON codecs write and read the same text.
    EXPECT_EQ(wire::to_json(t), json(std::string(*text)));
    EXPECT_EQ(wire::to_json_text(t), "\"" + std::string(*text) + "\"");
    Tint back{};
    std::string err;
    EXPECT_TRUE(wire::decode(json(std::string(*text)), back, err)) << err;
    EXPECT_EQ(back, t);
  }
  EXPECT_EQ(wire::enum_to_text(Tint::default_), "default");
  for (const char* unknown : {"Red", "red ", "deep-blue", "default_", "", "blue"})
    EXPECT_EQ(wire::enum_from_text<Tint>(unknown), std::nullopt) << unknown;
  EXPECT_EQ(decode_error<Tint>(json("blue")), "unknown variant `blue`, expected one of `red`, `deep_blue`, `default`");

  // A value nobody declared has no text, and travels as null.
  const auto stray = static_cast<Tint>(7);
  // An enum class without a stated type is stored as an int, so casting 7 is well defined although
  // the declared values end at 2.
  EXPECT_EQ(wire::enum_to_text(stray), std::nullopt);
  EXPECT_EQ(wire::to_json(stray), json(nullptr));
  EXPECT_EQ(wire::to_json_text(stray), "null");
}

TEST(Records, SetupInputMayBeSentWithoutTheLead) {
  wire::TypeCollection types;
  types.describe<commands::setup::SetupInput>();
  std::string setup;
  // If no described type has this name, setup stays empty and the searches below fail instead of
  // passing unnoticed.
  for (const auto& t : types.types())
    if (t.name == "SetupInput") setup = t.definition;
  // The pattern runs from the indent to the line end, so it pins the whole line: "lead?: LeadInput
  // | null" would not match.
  EXPECT_NE(setup.find("  lead?: LeadInput;\n"), std::string::npos) << setup;
  // A nullable key may be left out (it reads as null), so the bindings mark it optional.
  EXPECT_NE(setup.find("  logoDataUrl?: string | null;\n"), std::string::npos) << setup;
  // No question mark here: invoice and region must be sent.
  EXPECT_NE(setup.find("  invoice: SetupInvoiceInput;\n"), std::string::npos) << setup;
  EXPECT_NE(setup.find("  region: RegionalSettings;\n"), std::string::npos) << setup;
}

// A command's answer is written as text without building the document; the
// bytes must be those of the document dumped, escapes and replaced bad UTF-8
// included.
TEST(Records, ResultTextIsTheDocumentDumped) {
  // The arguments ask for compact output (-1), unescaped non-ASCII text, and replacement of bad
  // UTF-8. With the library's default handler, the two broken texts below would throw instead.
  auto dumped = [](const auto& v) {
    return wire::to_json(v).dump(-1, ' ', false, json::error_handler_t::replace);
  };
  // Ten texts: empty, plain, the quote and backslash escapes, control characters, DEL, a
  // multi-byte script, bad bytes in the middle, and a two-byte sequence cut off after its first
  // byte.
  const std::vector<std::string> texts = {"",          "Oil Filter 4L", "say \"hi\"", "back\\slash", "tab\there",
                                          "bell\x07",  "del\x7f",       "\xd8\xa7\xd9\x84\xd9\x81", "bad \xff\xfe end",
                                          "cut \xd8"};
  wire::Page<db::products::ProductRow> page;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    db::products::ProductRow r;
    // With ten texts the ids run from -3 to 6, so negative numbers, zero and positive numbers are
    // all written.
    r.id = static_cast<std::int64_t>(i) - 3;
    r.variantId = std::numeric_limits<std::int64_t>::max();
    r.kind = i % 2 ? db::products::ProductKind::service : db::products::ProductKind::stock;
    r.name = texts[i];
    // Counts from the other end of the list, so row 0 gets the cut-off sequence here and row 9 the
    // empty text.
    r.name2 = texts[texts.size() - 1 - i];
    // The moduli 3 and 2 mix the optional fields: row 0 has neither, row 1 both, row 2 only the
    // category and row 3 only the cost.
    if (i % 3) r.categoryName = texts[i];
    if (i % 2) r.costPaisa = std::numeric_limits<std::int64_t>::min();
    r.isActive = i % 4 != 0;
    page.rows.push_back(r);
  }
  page.total = 10;
  EXPECT_EQ(wire::to_json_text(page), dumped(page));
  EXPECT_EQ(wire::to_json_text(wire::Page<db::products::ProductRow>{}), dumped(wire::Page<db::products::ProductRow>{}));

  // The two lines differ in their second field, empty or 3, and in serials, left unset or filled.
  // Putting both in one list checks the commas around an absent key.
  services::stock::TransferLine absent{7, std::nullopt, 1500, {}};
  services::stock::TransferLine present{7, 3, 1500, {}};
  present.serials.value = std::vector<std::string>{"S1", "S\"2"};
  EXPECT_EQ(wire::to_json_text(std::vector{absent, present}), dumped(std::vector{absent, present}));
  EXPECT_EQ(wire::to_json_text(wire::Nothing{}), "null");
  EXPECT_EQ(wire::to_json_text(std::optional<std::string>{}), dumped(std::optional<std::string>{}));

  commands::profile::ModuleState custom;
  custom.enabled = true;
  // requires is a keyword since C++20, hence the trailing underscore of the member. The list holds
  // an enum, so enum texts inside an array are compared too.
  custom.requires_ = {services::modules::Module::vehicles};
  EXPECT_EQ(wire::to_json_text(custom), dumped(custom));
}

// The record of a refusal carries the message key the page translates.
TEST(ErrorRecord, ValidationKeepsItsKey) {
  auto api = make_api_error(AppError::validation("errors.tooLong"));
  EXPECT_EQ(api.code, "validation");
  EXPECT_EQ(api.messageKey, "errors.tooLong");
}

}  // namespace
}  // namespace qalix
