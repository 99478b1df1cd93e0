// Product labels and the window print command, driven through the router.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog_fixture.h"
#include "commands/printing.h"
#include "services/barcode.h"

namespace qalix::test {
namespace {

class LabelsTest : public CatalogTest {
 protected:
  // A test changes just the fields it cares about. Without a discounted price the product is
  // stored with none, and its label carries null.
  struct Item {
    std::string name = "Oil Filter";
    std::string name2 = "تیل فلٹر";
    std::string code = "OF-1";
    std::string rack = "B3";
    std::string barcode = "8964000123457";
    std::int64_t retail = 45000;
    std::optional<std::int64_t> discounted;
  };

  // Makes a product with its default variant by the shop builder; returns
  // the variant id.
  std::int64_t add_item(const Item& it) {
    auto db = h.state().db.lock();
    // The product is written inside a setup transaction, with the lock held for the whole
    // function. On failure the test is marked failed and 0 is returned in place of a variant id.
    auto ids = in_setup_tx(db.conn(), [&](db::Connection& c) {
      auto d = stock_product(it.name, it.code, it.barcode, it.retail);
      d.name2 = it.name2;
      d.rackLocation = it.rack;
      if (it.discounted) d.discountedPricePaisa = amount_of(*it.discounted);
      return test::add_product(c, d, admin_id, format_instant(h.now()));
    });
    EXPECT_TRUE(ids.ok()) << (ids.ok() ? "" : ids.error().text());
    return ids.ok() ? ids->variant_id : 0;
  }

  Answer labels(const json& ids, std::int64_t copies) {
    return h.call("product_labels", {{"variantIds", ids}, {"copies", copies}});
  }
};

TEST_F(LabelsTest, LabelCarriesTheVariantAndProductFields) {
  Item it;
  it.discounted = 42000;
  const auto id = add_item(it);
  auto a = labels({id}, 1);
  ASSERT_TRUE(a.ok()) << a;
  ASSERT_EQ(a.body.size(), 1u);
  const json& l = a.body[0];
  EXPECT_EQ(l["name"], "Oil Filter");
  EXPECT_EQ(l["name2"], "تیل فلٹر");
  EXPECT_EQ(l["code"], "OF-1");
  EXPECT_EQ(l["barcodeText"], "8964000123457");
  // Compared with the barcode service's own output, so this checks that the right text is drawn,
  // not how the bars look.
  EXPECT_EQ(l["barcodeSvg"], *services::barcode::code128_svg("8964000123457"));
  EXPECT_EQ(l["retailPricePaisa"], 45000);
  EXPECT_EQ(l["discountedPricePaisa"], 42000);
  EXPECT_EQ(l["rackLocation"], "B3");
  // The front end reads the keys in this order.
  const auto& t = a.text;
  const char* keys[] = {"\"name\"", "\"name2\"", "\"code\"", "\"barcodeText\"", "\"barcodeSvg\"",
                        "\"retailPricePaisa\"", "\"discountedPricePaisa\"", "\"rackLocation\""};
  std::size_t last = 0;
  for (const char* k : keys) {
    // Searches the raw answer text, because key order is what matters here. The quotes are part of
    // each key, so "name" cannot match inside "name2".
    const auto at = t.find(k);
    ASSERT_NE(at, std::string::npos) << k;
    EXPECT_GE(at, last) << k;
    last = at;
  }

  Item plain;
  plain.barcode = "123";
  auto b = labels({add_item(plain)}, 1);
  ASSERT_TRUE(b.ok()) << b;
  EXPECT_TRUE(b.body[0]["discountedPricePaisa"].is_null());
}

TEST_F(LabelsTest, CopiesFollowEachIdInTheGivenOrder) {
  Item a, b;
  a.name = "Seven";
  b.name = "Five";
  const auto seven = add_item(a);
  const auto five = add_item(b);
  // Three entries at two copies make six labels. The copies of one entry stay together, and the
  // repeated id is printed again at its own place, not folded into the first.
  auto r = labels({seven, five, seven}, 2);
  ASSERT_TRUE(r.ok()) << r;
  std::vector<std::string> names;
  for (const auto& l : r.body) names.push_back(l["name"].get<std::string>());
  EXPECT_EQ(names, (std::vector<std::string>{"Seven", "Seven", "Five", "Five", "Seven", "Seven"}));

  // An empty list is a valid request with an empty answer, not a count error.
  auto empty = labels(json::array(), 1);
  ASSERT_TRUE(empty.ok()) << empty;
  EXPECT_EQ(empty.body, json::array());
}

TEST_F(LabelsTest, BarcodeTextFallsBackToTheCodeAndUndrawableTextsGiveNoPicture) {
  struct Case {
    std::string barcode, code, text;
    bool drawn;
  };
  // The item code stands in only for an empty barcode. A barcode with a tab, an accented letter or
  // a DEL character keeps its own text and just loses the picture; it does not fall back to X.
  const std::vector<Case> cases = {
      {"", "OF-1", "OF-1", true},           // no barcode: the item code
      {"", "", "", false},                  // neither
      {"89640\t001", "X", "89640\t001", false},
      {"caf\xc3\xa9", "X", "caf\xc3\xa9", false},
      {"AB\x7f", "X", "AB\x7f", false},
      {" 12 ", "X", " 12 ", true},          // blanks are drawn, not trimmed
  };
  for (const auto& c : cases) {
    Item it;
    it.barcode = c.barcode;
    it.code = c.code;
    auto r = labels({add_item(it)}, 1);
    ASSERT_TRUE(r.ok()) << r;
    const json& l = r.body[0];
    EXPECT_EQ(l["barcodeText"], c.text) << c.text;
    // The service's result is dereferenced only for texts that can be drawn.
    if (c.drawn)
      EXPECT_EQ(l["barcodeSvg"], *services::barcode::code128_svg(c.text)) << c.text;
    else
      EXPECT_TRUE(l["barcodeSvg"].is_null()) << c.text;
    // A missing picture must not cost the label its other fields.
    EXPECT_EQ(l["name"], "Oil Filter");
  }
}

TEST_F(LabelsTest, CountLimitsAreRefused) {
  const auto id = add_item({});
  // Copies must lie between 1 and 100; the upper end is tried below.
  for (std::int64_t copies : {0, -1, 101}) EXPECT_EQ(refusal("product_labels", {{"variantIds", {id}}, {"copies", copies}}), "errors.labelCount") << copies;

  json ids500 = json::array();
  // The same id 500 times is enough, because entries are counted and not distinct variants. With
  // one copy each, 500 pass and 501 are refused.
  for (int i = 0; i < 500; ++i) ids500.push_back(id);
  auto ok500 = labels(ids500, 1);
  ASSERT_TRUE(ok500.ok()) << ok500;
  EXPECT_EQ(ok500.body.size(), 500u);
  json ids501 = ids500;
  ids501.push_back(id);
  EXPECT_EQ(refusal("product_labels", {{"variantIds", ids501}, {"copies", 1}}), "errors.labelCount");

  auto hundred = labels({id}, 100);
  ASSERT_TRUE(hundred.ok()) << hundred;
  EXPECT_EQ(hundred.body.size(), 100u);

  // A missing copies value or an id that is not a number fails while the arguments are read, hence
  // bad_args and not the count message.
  EXPECT_EQ(refusal("product_labels", {{"variantIds", {id}}}), "bad_args");
  EXPECT_EQ(refusal("product_labels", {{"variantIds", {"x"}}, {"copies", 1}}), "bad_args");
}

// An id that names no variant is not found, as every reader by id answers,
// and no label of the call is given.
TEST_F(LabelsTest, DeletedVariantsPrintAndUnknownIdsAreNotFound) {
  const auto kept = add_item({});
  Item gone;
  gone.name = "Retired";
  const auto retired = add_item(gone);
  // Both the variant and its product are marked deleted, so the label would be lost if the lookup
  // filtered on either one.
  h.exec("UPDATE product_variants SET deleted_at = '2026-01-01T00:00:00.000Z', is_active = 0 WHERE id = " +
       std::to_string(retired));
  h.exec("UPDATE products SET deleted_at = '2026-01-01T00:00:00.000Z', is_active = 0 WHERE name = 'Retired'");
  auto r = labels({retired}, 1);
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body[0]["name"], "Retired");

  // The unknown id is tried last and first, so a label already found for the valid id must not
  // slip into the answer.
  for (const json& ids : {json{kept, 999999}, json{999999, kept}}) {
    auto bad = labels(ids, 1);
    ASSERT_TRUE(bad.rejected()) << bad;
    EXPECT_EQ(bad.code(), "not_found") << ids;
    EXPECT_EQ(bad.message_key(), "errors.notFound") << ids;
  }
}

TEST_F(LabelsTest, AnySignedInUserMayAskAndNobodyElse) {
  const auto id = add_item({});
  sign_in(add_user("till", Role::cashier, false));
  auto r = labels({id}, 2);
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body.size(), 2u);

  // Even the empty list, which a signed-in user gets answered, is refused once the session is
  // cleared.
  h.state().session.clear();
  EXPECT_EQ(refusal("product_labels", {{"variantIds", json::array()}, {"copies", 1}}), "not_authenticated");
  // The count check comes after the sign-in check.
  EXPECT_EQ(refusal("product_labels", {{"variantIds", {id}}, {"copies", 0}}), "not_authenticated");
}

// ---- print_window

TEST(PrintWindow, RunsThePrintActionWhenThereIsOne) {
  // Having no action counts as success, not as an error.
  EXPECT_TRUE(commands::printing::run_print_action(nullptr).ok());

  int calls = 0;
  // The counter is captured by reference, so the test can see that the action ran exactly once.
  ShellCells::PrintAction works = [&]() -> Status {
    ++calls;
    return {};
  };
  EXPECT_TRUE(commands::printing::run_print_action(&works).ok());
  EXPECT_EQ(calls, 1);

  // The failure must come back with its kind unchanged and "print: " put in front of its detail,
  // so the message tells which step failed.
  ShellCells::PrintAction fails = []() -> Status { return AppError::internal("main window not found"); };
  auto r = commands::printing::run_print_action(&fails);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), ErrorKind::Internal);
  EXPECT_EQ(r.error().detail(), "print: main window not found");
}

class PrintWindowTest : public HarnessTest {};

TEST_F(PrintWindowTest, NeedsNoSignIn) {
  // No user is signed in first. The expected answer depends on whether this build's shell has a
  // print action, so both outcomes are covered below.
  auto a = h.call("print_window");
  // Without a window nothing fills the print cell; with an action that finds
  // no window the answer is that failure.
  if (h.state().shell.print_main_window() == nullptr) {
    ASSERT_TRUE(a.ok()) << a;
    EXPECT_TRUE(a.body.is_null());
  } else {
    EXPECT_EQ(a.code(), "internal") << a;
  }
}

}  // namespace
}  // namespace qalix::test
