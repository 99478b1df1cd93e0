// The regional, invoice and shop profile settings commands, through the
// router: who may call them, what a save stores and audits, and that a
// refused save leaves the database as it was.
#include <vector>

#include "core/image.h"
#include "db/repo/settings_invoice.h"
#include "db/repo/settings_regional.h"
#include "services/numbering.h"
#include "setup_fixture.h"

using namespace qalix;
using namespace qalix::test;

namespace {

// Runs the settings commands through the router on a shop where the admin is already signed in,
// and checks each outcome in the answer, the stored row and the audit log. Successful saves are
// read back and compared with an expected record built from the input, so untouched keys are
// checked too. Refused saves are bracketed by snapshot() and audit_count(), taken once before the
// cases and compared after them. A test that locks the database itself does so only while it makes
// no command call. The last tests skip the commands and call the record and numbering helpers
// directly.
class SettingsCommandsTest : public SetupTest {
 protected:
  // A set-up shop with the admin signed in; also a manager and a cashier.
  void SetUp() override {
    // This must come first: the admin row whose id is read next is created by the set-up.
    set_up_and_sign_in();
    // count() hands back the first column of the row, so here it yields the user's id, not a
    // number of rows.
    admin_ = count("SELECT id FROM users WHERE username = 'imran.k'");
    // The PINs given here are the ones AdminsSaveOthersOnlyRead signs in with, so the two places
    // must change together.
    manager_ = add_user("Maryam", "maryam", Role::manager, AuthKind::pin, "2222");
    cashier_ = add_user("Kashif", "kashif", Role::cashier, AuthKind::pin, "3333");
  }

  // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value. A
  // failed call therefore marks the test failed but still returns its body, and the test carries
  // on with it.
  json ok(std::string_view name, const json& args = json::object()) {
    auto r = h.call(name, args);
    EXPECT_TRUE(r.ok()) << name << ": " << r;
    return r.body;
  }

  // The stored settings row as the three read commands see it, and the
  // audit count: what a refused save must leave untouched.
  json snapshot() {
    // Reads through the repo functions on a locked connection rather than through commands, so it
    // also works with nobody signed in, as AdminsSaveOthersOnlyRead needs after its logout. The
    // lock is held until the return, so no command should be called in between.
    auto conn = h.state().db.lock();
    json s;
    s["region"] = db::settings::serialize_regional_settings(db::settings::read_regional_settings(*conn).value());
    s["invoice"] = db::settings::serialize_invoice_settings(db::settings::read_invoice_settings(*conn).value());
    auto st = conn->prepare(
        "SELECT shop_name, idle_lock_minutes, COALESCE(logo_mime, ''), COALESCE(length(logo), -1), "
        "COALESCE(updated_at, ''), COALESCE(updated_by, -1) FROM shop_settings WHERE id = 1");
    EXPECT_TRUE(st.ok());
    auto has = st->step();
    EXPECT_TRUE(has.ok() && *has);
    s["row"] = {st->text_at(0).value(), st->int_at(1).value(), st->text_at(2).value(),
                st->int_at(3).value(), st->text_at(4).value(), st->int_at(5).value()};
    return s;
  }

  json region() { return ok("regional_settings"); }
  json invoice() { return ok("invoice_settings"); }

  // A valid shop profile input with the given logo change.
  json profile_input(const json& logo = {{"kind", "keep"}}, std::int64_t minutes = 20) {
    // The spaces around the shop and owner names are deliberate:
    // ShopProfileSaveTrimsStoresAndAudits expects them gone from the answer. Everything else is
    // valid as it stands, so a refusal test only has to spoil the one part it is about.
    return {{"profile",
             {{"shopName", " Sparkle Wash "}, {"ownerName", " Imran "}, {"branchName", "Gulberg"}, {"city", "Lahore"},
              {"address", "12 Mall Road"}, {"phone", "03001234567"}, {"phone2", ""}, {"email", "a@b.pk"},
              {"ntn", "1234567-8"}, {"gstNumber", ""}, {"tagline", "Shine on"}, {"footerText", "Thank you"},
              {"bankDetails", ""}}},
            {"logo", logo},
            {"idleLockMinutes", minutes}};
  }

  // These ids are compared with updated_by and with the user_id of audit entries; the other two
  // are used to sign in.
  std::int64_t admin_ = 0;
  std::int64_t manager_ = 0;
  std::int64_t cashier_ = 0;
};

// Only the eight signature bytes are real and the rest is filler, which is enough for the save
// command to take it as a PNG. The size must be at least 8, or the copy runs past the end of the
// buffer.
std::vector<std::uint8_t> png_bytes(std::size_t size) {
  std::vector<std::uint8_t> b(size, 0x42);
  const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::copy(sig, sig + 8, b.begin());
  return b;
}

// The declared type goes into the data URL without being checked against the bytes, so a test can
// make the two disagree.
json set_logo(std::string_view declared_mime, const std::vector<std::uint8_t>& bytes) {
  return {{"kind", "set"}, {"dataUrl", encode_image_data_url(declared_mime, bytes)}};
}

// ---- who may call ----

TEST_F(SettingsCommandsTest, AdminsSaveOthersOnlyRead) {
  // Both records are read while the admin is still signed in, because invoice_settings answers
  // nobody without a session.
  const json region_in = region();
  const json invoice_in = invoice();
  struct Save {
    const char* name;
    json args;
  };
  // Each input is one an admin could save, so a "forbidden" below comes from the role and not from
  // a fault in the input.
  const std::vector<Save> saves = {{"save_regional_settings", {{"input", region_in}}},
                                   {"save_invoice_settings", {{"input", invoice_in}}},
                                   {"save_shop_profile", {{"input", profile_input()}}}};
  ASSERT_TRUE(h.call("logout", {{"reason", "test"}}).ok());
  // Taken after the admin's logout and compared at the very end, so it covers the attempts of both
  // roles and those made without a session.
  const json before = snapshot();

  for (auto [who, pin] : {std::pair{manager_, "2222"}, std::pair{cashier_, "3333"}}) {
    sign_in(who, pin);
    // Every role reads the three records.
    EXPECT_EQ(ok("regional_settings"), region_in);
    EXPECT_EQ(ok("invoice_settings"), invoice_in);
    EXPECT_TRUE(ok("shop_profile")["profile"].is_object());
    for (const auto& s : saves) EXPECT_EQ(h.call(s.name, s.args).code(), "forbidden") << s.name << " by " << who;
    // Besides making way for the next user, the logout in the last round leaves no session, which
    // the checks after the loop depend on.
    ASSERT_TRUE(h.call("logout", {{"reason", "test"}}).ok());
  }
  // Without a session only the regional settings answer.
  EXPECT_EQ(ok("regional_settings"), region_in);
  EXPECT_EQ(h.call("invoice_settings").code(), "not_authenticated");
  EXPECT_EQ(h.call("shop_profile").code(), "not_authenticated");
  for (const auto& s : saves) EXPECT_EQ(h.call(s.name, s.args).code(), "not_authenticated") << s.name;
  // The sign-ins above wrote their own audit entries, but no save did.
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(audit("settings_change").empty());
}

TEST_F(SettingsCommandsTest, RegionalSettingsAnswerAfterTheSessionExpired) {
  // Five hours is 300 minutes, beyond the longest idle lock a profile save accepts (240) plus the
  // grace minute, so the session is over whatever the set-up chose.
  h.advance(std::chrono::hours(5));
  EXPECT_EQ(h.call("invoice_settings").code(), "session_expired");
  EXPECT_EQ(ok("regional_settings")["countryCode"], "PK");
}

// bad_args is a different answer from the "validation" code in the refusal tests below. It is
// given when the input cannot be read as the expected record at all: a missing key, a logo "set"
// without its data, or an unknown logo kind.
TEST_F(SettingsCommandsTest, MalformedInputIsRefusedBeforeAnyWork) {
  json in = region();
  in.erase("taxName");
  auto r = h.call("save_regional_settings", {{"input", in}});
  EXPECT_TRUE(r.bad_args()) << r;
  EXPECT_TRUE(h.call("save_invoice_settings", json::object()).bad_args());
  json bad_logo = profile_input({{"kind", "set"}});
  EXPECT_TRUE(h.call("save_shop_profile", {{"input", bad_logo}}).bad_args());
  json bad_kind = profile_input({{"kind", "replace"}});
  EXPECT_TRUE(h.call("save_shop_profile", {{"input", bad_kind}}).bad_args());
}

// ---- regional settings ----

TEST_F(SettingsCommandsTest, RegionalSaveStoresTheNormalisedCopyAndAuditsIt) {
  const json before = region();
  json in = before;
  in["countryCode"] = " pk ";
  in["currencyCode"] = "pkr";
  in["timezone"] = "  Asia/Karachi ";
  in["taxName"] = " VAT ";
  // Duplicates are dropped and the rest sorted from largest to smallest: 100, 5000, 100, 500 is
  // stored as 5000, 500, 100.
  in["cashDenominations"] = {100, 5000, 100, 500};
  // The clock is set just before the save so that the exact updated_at can be checked below.
  h.set_clock("2026-10-09T08:20:00.000Z");
  const json saved = ok("save_regional_settings", {{"input", in}});

  json expected = in;
  expected["countryCode"] = "PK";
  expected["currencyCode"] = "PKR";
  expected["timezone"] = "Asia/Karachi";
  expected["taxName"] = "VAT";
  expected["cashDenominations"] = {5000, 500, 100};
  EXPECT_EQ(saved, expected);
  EXPECT_EQ(region(), saved);  // the answer is what is stored
  EXPECT_EQ(ok("app_status")["region"], saved);
  EXPECT_EQ(row("SELECT cash_denominations_json, updated_at, updated_by FROM shop_settings"),
            json({"[5000,500,100]", "2026-10-09T08:20:00.000Z", admin_}));

  auto entries = audit("settings_change");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["user_id"], admin_);
  EXPECT_EQ(entries[0]["entity"], "region");
  EXPECT_EQ(entries[0]["entity_id"], "0");
  EXPECT_EQ(plain(entries[0]["before"]), plain(before));
  EXPECT_EQ(plain(entries[0]["after"]), plain(expected));

  // A save that changes nothing still stamps the row and audits equal images.
  h.set_clock("2026-10-09T08:25:00.000Z");
  // The input is the already normalised answer, so normalising it again changes nothing and the
  // before and after images must match.
  ok("save_regional_settings", {{"input", saved}});
  entries = audit("settings_change");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1]["before"], entries[1]["after"]);
  EXPECT_EQ(row("SELECT updated_at FROM shop_settings"), json({"2026-10-09T08:25:00.000Z"}));
}

TEST_F(SettingsCommandsTest, RegionalSaveNormalisationCases) {
  const json base = region();
  struct Case {
    const char* key;
    json typed;
    json stored;
  };
  // "OTHER" is accepted although it is not a two-letter code, while the refusal test shows "PAK"
  // is not. The list length is judged leniently for repeats: a long run of 100s shrinks to one
  // entry. 100000000 is the largest denomination accepted; one more is refused below.
  const std::vector<Case> cases = {
      {"countryCode", " pk ", "PK"},
      {"countryCode", "other", "OTHER"},
      {"currencyCode", "usd", "USD"},
      {"currencySymbol", " \u20ac ", "\u20ac"},
      {"cashDenominations", {100, 500, 100}, {500, 100}},
      {"cashDenominations", json::array({100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,
                                         100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100}),
       {100}},
      {"cashDenominations", {100000000, 1}, {100000000, 1}},
  };
  for (const auto& c : cases) {
    // Each case starts from the original record, so a value saved by an earlier case does not
    // carry over into the next input.
    json in = base;
    in[c.key] = c.typed;
    auto r = h.call("save_regional_settings", {{"input", in}});
    ASSERT_TRUE(r.ok()) << c.key << " " << c.typed.dump() << ": " << r;
    EXPECT_EQ(r.body[c.key], c.stored) << c.key << " " << c.typed.dump();
    EXPECT_EQ(region()[c.key], c.stored);
  }
  // Every case saves exactly once, including those that change nothing compared with the previous
  // one, and each save writes one audit entry.
  EXPECT_EQ(audit("settings_change").size(), cases.size());
}

TEST_F(SettingsCommandsTest, RegionalRefusalsWriteNothing) {
  const json base = region();
  struct Case {
    const char* key;
    json value;
    const char* message;
  };
  // Time zone names are matched with their case, so "asia/karachi" is refused, whereas country and
  // currency codes are put in capitals first. An empty denomination list is refused, and so is a
  // list with a single bad entry, such as 500 and 0.
  const std::vector<Case> cases = {
      {"moneyDecimals", 1, "errors.regionalSettings"},
      {"countryCode", "PAK", "errors.regionalSettings"},
      {"currencyCode", "RS", "errors.regionalSettings"},
      {"numberFormat", "Indian", "errors.regionalSettings"},
      {"dateFormat", "D-M-Y", "errors.regionalSettings"},
      {"currencySymbol", "   ", "errors.regionalSettings"},
      {"taxInvoiceTitle", std::string(41, 'T'), "errors.regionalSettings"},
      {"timezone", "asia/karachi", "errors.timezone"},
      {"timezone", "Mars/Olympus", "errors.timezone"},
      {"cashDenominations", json::array(), "errors.denominationList"},
      {"cashDenominations", {500, 0}, "errors.denominationList"},
      {"cashDenominations", {100000001}, "errors.denominationList"},
      {"cashDenominations", {-100}, "errors.denominationList"},
  };
  // Compared only after the loop, so a case that did write would show up there without being
  // named.
  const json before = snapshot();
  const auto audit_before = audit_count();
  for (const auto& c : cases) {
    json in = base;
    in[c.key] = c.value;
    auto r = h.call("save_regional_settings", {{"input", in}});
    EXPECT_EQ(r.code(), "validation") << c.key << " " << c.value.dump();
    EXPECT_EQ(r.message_key(), c.message) << c.key << " " << c.value.dump();
  }
  // The first failing rule decides: the time zone is checked before the symbol,
  // the country code before the time zone.
  json both = base;
  both["timezone"] = "Nowhere/Town";
  both["currencySymbol"] = "";
  EXPECT_EQ(h.call("save_regional_settings", {{"input", both}}).message_key(), "errors.timezone");
  // The time zone is still wrong here, so getting errors.regionalSettings instead of
  // errors.timezone proves that the country code is checked first. The bad symbol gives the same
  // key, but the call above has shown that it is checked later.
  both["countryCode"] = "P1";
  EXPECT_EQ(h.call("save_regional_settings", {{"input", both}}).message_key(), "errors.regionalSettings");
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(audit_count(), audit_before);
}

// ---- invoice settings ----

TEST_F(SettingsCommandsTest, InvoiceSaveNormalisesAndAudits) {
  const json before = invoice();
  json in = before;
  // The prefix is trimmed and put in capitals, while the number patterns and the caption are only
  // trimmed.
  in["invoicePrefix"] = " inv-01 ";
  in["invoiceNumberFormat"] = "  {PREFIX}-{YY}{MM}-{SEQ:5}  ";
  in["gstInvoiceNumberFormat"] = " GST/MM/NN ";
  in["additionalTextCaption"] = " Vehicle no. ";
  // 10000 and the 50 below are the highest values accepted; InvoiceRefusalsWriteNothing shows
  // 10001 and 51 refused.
  in["gstRateBp"] = 10000;
  in["dockStations"] = 50;
  in["priceEditMode"] = "editable";
  // This key is read as null when absent. That is an exception: a missing taxName in the regional
  // record makes the whole input unreadable.
  in.erase("defaultCreditLimitPaisa");  // may be left out: no limit
  const json saved = ok("save_invoice_settings", {{"input", in}});

  json expected = in;
  expected["invoicePrefix"] = "INV-01";
  expected["invoiceNumberFormat"] = "{PREFIX}-{YY}{MM}-{SEQ:5}";
  expected["gstInvoiceNumberFormat"] = "GST/MM/NN";
  expected["additionalTextCaption"] = "Vehicle no.";
  expected["defaultCreditLimitPaisa"] = nullptr;
  EXPECT_EQ(plain(saved), plain(expected));
  // The order of the keys in the answer matters too; pageSize is also position 0 in
  // match_invoice_settings_key.
  EXPECT_EQ(saved.begin().key(), "pageSize");
  EXPECT_EQ(invoice(), saved);
  EXPECT_EQ(row("SELECT default_credit_limit_paisa, updated_by FROM shop_settings"), json({nullptr, admin_}));

  auto entries = audit("settings_change");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["entity"], "settings");
  EXPECT_EQ(entries[0]["entity_id"], "0");
  EXPECT_EQ(plain(entries[0]["before"]), plain(before));
  EXPECT_EQ(plain(entries[0]["after"]), plain(expected));

  // A credit limit of 0 is a limit, not "none"; an empty GST pattern passes.
  in = saved;
  in["defaultCreditLimitPaisa"] = 0;
  // Trimmed to an empty text and accepted, unlike the ordinary invoice pattern, which must always
  // contain a sequence.
  in["gstInvoiceNumberFormat"] = "   ";
  const json again = ok("save_invoice_settings", {{"input", in}});
  EXPECT_EQ(again["defaultCreditLimitPaisa"], 0);
  EXPECT_EQ(again["gstInvoiceNumberFormat"], "");
}

TEST_F(SettingsCommandsTest, InvoiceRefusalsWriteNothing) {
  const json base = invoice();
  struct Case {
    json changes;
    const char* message;
  };
  // The length cases sit one past the limit of 40: 35 X's, the five characters of {SEQ} and one
  // more X make 41, as do 39 N's and NN. The GST pattern has its own syntax, so a braces pattern
  // that is fine for ordinary invoices is refused there. priceEditMode is not trimmed, so
  // "editable" with a trailing space fails.
  const std::vector<Case> cases = {
      {{{"invoicePrefix", "ABCDEFGHIJK"}}, "errors.invoicePrefix"},
      {{{"invoicePrefix", "   "}}, "errors.invoicePrefix"},
      {{{"invoicePrefix", "IN V"}}, "errors.invoicePrefix"},
      {{{"invoicePrefix", "INV/1"}}, "errors.invoicePrefix"},
      {{{"invoiceNumberFormat", std::string(35, 'X') + "{SEQ}X"}}, "errors.tooLong"},
      // No sequence: every invoice would carry the same number.
      {{{"invoiceNumberFormat", "{PREFIX}-{YY}{MM}"}}, "errors.numberFormat"},
      {{{"invoiceNumberFormat", "{PREFIX}-{SEQ"}}, "errors.numberFormat"},
      {{{"invoiceNumberFormat", "{PREFIX}-{SEQUENCE}"}}, "errors.numberFormat"},
      {{{"invoiceNumberFormat", "{A{SEQ}"}}, "errors.numberFormat"},
      {{{"gstInvoiceNumberFormat", "{PREFIX}-GST-{SEQ:5}"}}, "errors.numberFormat"},
      {{{"gstInvoiceNumberFormat", std::string(39, 'N') + "NN"}}, "errors.tooLong"},
      {{{"gstRateBp", 10001}}, "errors.gstRate"},
      {{{"gstRateBp", -1}}, "errors.gstRate"},
      {{{"dockStations", 51}}, "errors.invoiceSettings"},
      {{{"dockStations", -1}}, "errors.invoiceSettings"},
      {{{"shippingDefaultPaisa", -1}}, "errors.invoiceSettings"},
      {{{"defaultCreditLimitPaisa", -1}}, "errors.invoiceSettings"},
      {{{"priceEditMode", "Catalog"}}, "errors.invoiceSettings"},
      {{{"priceEditMode", "editable "}}, "errors.invoiceSettings"},
      {{{"additionalTextCaption", std::string(41, 'c')}}, "errors.tooLong"},
      // The first failing rule decides.
      {{{"invoicePrefix", "ABCDEFGHIJK"}, {"gstRateBp", 20000}}, "errors.invoicePrefix"},
  };
  const json before = snapshot();
  const auto audit_before = audit_count();
  for (const auto& c : cases) {
    json in = base;
    // Changes are laid over a valid record, so the keys named in the case are the only possible
    // cause of the refusal.
    for (const auto& [k, v] : c.changes.items()) in[k] = v;
    auto r = h.call("save_invoice_settings", {{"input", in}});
    EXPECT_EQ(r.code(), "validation") << c.changes.dump();
    EXPECT_EQ(r.message_key(), c.message) << c.changes.dump();
  }
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(audit_count(), audit_before);
}

TEST_F(SettingsCommandsTest, InvoicePatternEdgesThatPass) {
  const json base = invoice();
  // What follows the colon in {SEQ:...} is not checked here: even {SEQ:x} is accepted. Spaces
  // around the pattern are trimmed off before it is judged.
  for (const char* pattern : {"{SEQ}", "{PREFIX}-{SEQ:5}", "  {YYYY}/{SEQ:12}  ", "{PREFIX}-{MM}-{SEQ:x}"}) {
    json in = base;
    in["invoiceNumberFormat"] = pattern;
    auto r = h.call("save_invoice_settings", {{"input", in}});
    EXPECT_TRUE(r.ok()) << pattern << ": " << r;
  }
  json in = base;
  // 46 characters are typed, but the six outer spaces do not count towards the limit.
  in["invoiceNumberFormat"] = "   " + std::string(35, 'A') + "{SEQ}   ";  // 40 characters once trimmed
  EXPECT_TRUE(h.call("save_invoice_settings", {{"input", in}}).ok());
}

TEST_F(SettingsCommandsTest, PageSizeAndGstModeAlsoReadAsSingleKeyObjects) {
  json in = invoice();
  // These two fields can be given as plain text or as an object whose single key is the choice and
  // whose value is null. The answer and the stored row always use the plain text.
  in["pageSize"] = {{"a4", nullptr}};
  in["gstMode"] = {{"exclusive", nullptr}};
  const json saved = ok("save_invoice_settings", {{"input", in}});
  EXPECT_EQ(saved["pageSize"], "a4");
  EXPECT_EQ(saved["gstMode"], "exclusive");
  EXPECT_EQ(row("SELECT page_size, gst_mode FROM shop_settings"), json({"a4", "exclusive"}));

  // Refused in turn: an unknown name, a value that is not null, two keys, no key, and the wrong
  // case. They fail while the input is being read, so the answer is bad_args; a wrong
  // priceEditMode, in contrast, gets as far as validation.
  for (const json& bad : {json{{"a3", nullptr}}, json{{"a4", 1}}, json{{"a4", nullptr}, {"a5", nullptr}},
                          json::object(), json("A4")}) {
    in["pageSize"] = bad;
    EXPECT_TRUE(h.call("save_invoice_settings", {{"input", in}}).bad_args()) << bad.dump();
  }
}

// ---- no write gate for settings ----

TEST_F(SettingsCommandsTest, SavesRunWhileTheClockIsOutsideTheGuardWindow) {
  // The clock went back a week: business writes stop until it is confirmed.
  h.set_clock("2026-10-02T08:15:00.000Z");
  // The control for this test: it proves that the clock really stops business writes. Without it
  // the saves below would pass even if the clock were fine, hence the ASSERT.
  auto gated = h.call("save_brand", {{"id", nullptr}, {"name", "Alpha"}, {"isActive", true}});
  ASSERT_EQ(gated.code(), "clock") << gated;

  EXPECT_TRUE(h.call("save_regional_settings", {{"input", region()}}).ok());
  EXPECT_TRUE(h.call("save_invoice_settings", {{"input", invoice()}}).ok());
  EXPECT_TRUE(h.call("save_shop_profile", {{"input", profile_input()}}).ok());
  EXPECT_EQ(audit("settings_change").size(), 3u);
}

TEST_F(SettingsCommandsTest, AFailedAuditRollsTheWholeSaveBack) {
  json region_in = region();
  // The inputs differ from what is stored, so a save that was only partly undone would show in the
  // snapshot.
  region_in["taxName"] = "VAT";
  json invoice_in = invoice();
  invoice_in["gstRateBp"] = 500;
  {
    // The block releases the connection before the commands run.
    auto conn = h.state().db.lock();
    // A TEMP trigger is seen only by the connection that created it, so this works because the
    // commands run on that same connection. RAISE(ABORT) undoes just the failed insert and leaves
    // the transaction open, so earlier changes in it would survive unless the command itself rolls
    // back.
    ASSERT_TRUE(conn->exec("CREATE TEMP TRIGGER no_audit BEFORE INSERT ON main.audit_log "
                           "BEGIN SELECT RAISE(ABORT, 'audit refused'); END")
                    .ok());
  }
  const json before = snapshot();
  EXPECT_EQ(h.call("save_regional_settings", {{"input", region_in}}).code(), "internal");
  EXPECT_EQ(h.call("save_invoice_settings", {{"input", invoice_in}}).code(), "internal");
  EXPECT_EQ(h.call("save_shop_profile", {{"input", profile_input(set_logo("image/png", png_bytes(64)), 30)}}).code(),
            "internal");
  EXPECT_EQ(snapshot(), before);
}

// ---- shop profile ----

TEST_F(SettingsCommandsTest, ShopProfileSaveTrimsStoresAndAudits) {
  const json before = ok("shop_profile");
  EXPECT_TRUE(before["logoDataUrl"].is_null());
  // 240 is the longest idle lock accepted, and the last line of this test saves 1, the shortest.
  const json view = ok("save_shop_profile", {{"input", profile_input({{"kind", "keep"}}, 240)}});
  EXPECT_EQ(view["profile"]["shopName"], "Sparkle Wash");
  EXPECT_EQ(view["profile"]["ownerName"], "Imran");
  EXPECT_EQ(view["idleLockMinutes"], 240);
  EXPECT_TRUE(view["logoDataUrl"].is_null());
  EXPECT_EQ(std::vector<std::string>({view.begin().key(), std::next(view.begin()).key()}),
            std::vector<std::string>({"profile", "logoDataUrl"}));
  EXPECT_EQ(ok("shop_profile"), view);
  EXPECT_EQ(ok("app_status")["shopName"], "Sparkle Wash");

  auto entries = audit("settings_change");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["entity"], "settings");
  // Invoice settings are audited under the same entity with the id "0", so the id is what tells
  // the two kinds of entry apart.
  EXPECT_EQ(entries[0]["entity_id"], "shop_profile");
  // The before image has no logo entry at all, and the after image has only a word saying what
  // happened to it.
  EXPECT_EQ(plain(entries[0]["before"]),
            plain(json({{"idleLockMinutes", before["idleLockMinutes"]}, {"profile", before["profile"]}})));
  EXPECT_EQ(plain(entries[0]["after"]),
            plain(json({{"idleLockMinutes", 240}, {"logo", "kept"}, {"profile", view["profile"]}})));
  EXPECT_EQ(ok("save_shop_profile", {{"input", profile_input({{"kind", "keep"}}, 1)}})["idleLockMinutes"], 1);
}

TEST_F(SettingsCommandsTest, LogoIsSetKeptAndRemoved) {
  // Declared as GIF, carrying PNG bytes: stored as what the bytes are.
  const auto bytes = png_bytes(kMaxImageBytes);
  const json set = ok("save_shop_profile", {{"input", profile_input(set_logo("image/gif", bytes))}});
  EXPECT_EQ(set["logoDataUrl"], encode_image_data_url("image/png", bytes));
  EXPECT_EQ(row("SELECT logo_mime, length(logo) FROM shop_settings"),
            json({"image/png", static_cast<std::int64_t>(kMaxImageBytes)}));

  // "keep" leaves the stored image alone, so the answer still carries the logo from the first
  // save.
  const json kept = ok("save_shop_profile", {{"input", profile_input({{"kind", "keep"}})}});
  EXPECT_EQ(kept["logoDataUrl"], set["logoDataUrl"]);

  const json removed = ok("save_shop_profile", {{"input", profile_input({{"kind", "remove"}})}});
  EXPECT_TRUE(removed["logoDataUrl"].is_null());
  // Both columns must be cleared together, since they describe one image.
  EXPECT_EQ(row("SELECT logo, logo_mime FROM shop_settings"), json({nullptr, nullptr}));
  // Removing when there is none still succeeds.
  ok("save_shop_profile", {{"input", profile_input({{"kind", "remove"}})}});

  auto entries = audit("settings_change");
  // One entry for each of the four saves; the second removal is noted as "removed" although there
  // was nothing left to remove.
  ASSERT_EQ(entries.size(), 4u);
  std::vector<std::string> notes;
  for (const auto& e : entries) notes.push_back(e["after"]["logo"]);
  EXPECT_EQ(notes, (std::vector<std::string>{"changed", "kept", "removed", "removed"}));
  // The image bytes never enter the audit log.
  EXPECT_EQ(all_audit_text().find("iVBOR"), std::string::npos);
  EXPECT_EQ(all_audit_text().find("base64"), std::string::npos);
}

TEST_F(SettingsCommandsTest, LogoWithOnlyOneColumnStoredReadsAsNone) {
  ok("save_shop_profile", {{"input", profile_input(set_logo("image/png", png_bytes(64)))}});
  {
    auto conn = h.state().db.lock();
    // Written straight to the table to leave image bytes without a type. The read must then report
    // no logo instead of failing or guessing one.
    ASSERT_TRUE(conn->execute("UPDATE shop_settings SET logo_mime = NULL").ok());
  }
  EXPECT_TRUE(ok("shop_profile")["logoDataUrl"].is_null());
}

TEST_F(SettingsCommandsTest, ShopProfileRefusalsWriteNothing) {
  // A logo is stored first so that the snapshot would reveal a refused save that dropped or
  // replaced it.
  ok("save_shop_profile", {{"input", profile_input(set_logo("image/png", png_bytes(64)))}});
  // Both carry the genuine opening bytes of their format, so they are refused for being GIF and
  // BMP and not for being unrecognisable.
  const std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0};
  const std::vector<std::uint8_t> bmp = {'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0};
  struct Case {
    const char* what;
    json input;
    const char* message;
  };
  std::vector<Case> cases = {
      {"idle 0", profile_input({{"kind", "keep"}}, 0), "errors.idleLock"},
      {"idle 241", profile_input({{"kind", "keep"}}, 241), "errors.idleLock"},
      {"idle -5", profile_input({{"kind", "keep"}}, -5), "errors.idleLock"},
      {"logo too large", profile_input(set_logo("image/png", png_bytes(kMaxImageBytes + 1))), "errors.imageTooLarge"},
      {"gif", profile_input(set_logo("image/gif", gif)), "errors.imageInvalid"},
      {"bmp", profile_input(set_logo("image/bmp", bmp)), "errors.imageInvalid"},
      {"not a data url", profile_input({{"kind", "set"}, {"dataUrl", "https://example.com/logo.png"}}),
       "errors.imageInvalid"},
      {"bad base64", profile_input({{"kind", "set"}, {"dataUrl", "data:image/png;base64,@@@@"}}), "errors.imageInvalid"},
  };
  json blank_name = profile_input();
  // Not empty as typed, but nothing is left once it is trimmed, so it counts as missing.
  blank_name["profile"]["shopName"] = "    ";
  cases.push_back({"blank name", blank_name, "errors.shopNameRequired"});
  json long_city = profile_input();
  long_city["profile"]["city"] = std::string(61, 'c');
  cases.push_back({"long city", long_city, "errors.tooLong"});
  // Texts first, then the idle-lock minutes, then the logo.
  json all_bad = profile_input(set_logo("image/gif", gif), 0);
  cases.push_back({"idle and logo", all_bad, "errors.idleLock"});
  // The earlier case holds its own copy of the input, so changing this one does not affect it.
  all_bad["profile"]["shopName"] = "";
  cases.push_back({"name, idle and logo", all_bad, "errors.shopNameRequired"});

  const json before = snapshot();
  const auto audit_before = audit_count();
  for (const auto& c : cases) {
    auto r = h.call("save_shop_profile", {{"input", c.input}});
    EXPECT_EQ(r.code(), "validation") << c.what;
    EXPECT_EQ(r.message_key(), c.message) << c.what;
  }
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(audit_count(), audit_before);
}

TEST_F(SettingsCommandsTest, IdleLockMinutesTakeEffectAtTheNextGuardedCommand) {
  // The new limit applies to the session that is already open; no new sign-in is needed.
  ok("save_shop_profile", {{"input", profile_input({{"kind", "keep"}}, 1)}});
  h.advance(std::chrono::seconds(119));
  EXPECT_TRUE(h.call("shop_profile").ok());  // one minute plus the grace minute
  // One minute plus the grace minute is 120 seconds, so 121 is too long even when counted from the
  // successful call just above.
  h.advance(std::chrono::seconds(121));
  EXPECT_EQ(h.call("shop_profile").code(), "session_expired");
}

// ---- record helpers ----

TEST(SettingsRecordHelpers, InvoiceKeysMatchTheirFieldsExactly) {
  // The helper returns the position of the field in the record, so adding, removing or moving a
  // field shifts these numbers. Names must match in full and in case.
  EXPECT_EQ(db::settings::match_invoice_settings_key("pageSize"), 0u);
  EXPECT_EQ(db::settings::match_invoice_settings_key("gstMode"), 5u);
  EXPECT_EQ(db::settings::match_invoice_settings_key("defaultCreditLimitPaisa"), 25u);
  EXPECT_FALSE(db::settings::match_invoice_settings_key("PageSize").has_value());
  EXPECT_FALSE(db::settings::match_invoice_settings_key("page_size").has_value());
  EXPECT_FALSE(db::settings::match_invoice_settings_key("").has_value());

  EXPECT_EQ(db::settings::deserialize_page_size(json("thermal80")).value(), db::settings::PageSize::thermal80);
  EXPECT_EQ(db::settings::deserialize_page_size(json{{"a6", nullptr}}).value(), db::settings::PageSize::a6);
  // The value beside the key must be null; anything else makes the object unreadable.
  EXPECT_FALSE(db::settings::deserialize_page_size(json{{"a6", "x"}}).ok());
  EXPECT_EQ(db::settings::deserialize_gst_mode(json{{"inclusive", nullptr}}).value(), db::settings::GstMode::inclusive);
  EXPECT_FALSE(db::settings::deserialize_gst_mode(json("Exclusive")).ok());
}

TEST(SettingsRecordHelpers, SequencePlaceholderIsOneTheNumbererFills) {
  // The placeholder is SEQ in capitals, either alone or followed by a colon, after which anything
  // goes, even nothing.
  for (const char* p : {"{SEQ}", "A-{SEQ:5}", "{SEQ:}", "{YY}{SEQ:99}"})
    EXPECT_TRUE(services::numbering::numbers_by_sequence(p)) << p;
  // A missing brace, small letters or a space inside spoil it, and so does an earlier brace left
  // open, as in {X{SEQ}.
  for (const char* p : {"", "INV", "{SEQ", "SEQ}", "{seq}", "{SEQ }", "{X{SEQ}", "{PREFIX}-{YYYY}"})
    EXPECT_FALSE(services::numbering::numbers_by_sequence(p)) << p;
}

TEST_F(SettingsCommandsTest, RegionalResponseWriterMatchesTheCommandBody) {
  // The command is called before the connection is locked, so it has finished with the database by
  // then.
  auto r = h.call("regional_settings");
  ASSERT_TRUE(r.ok());
  auto conn = h.state().db.lock();
  // Compares the raw text of the answer, not parsed values, so key order, spacing and escaping
  // must agree as well.
  EXPECT_EQ(db::settings::encode_regional_settings_response(db::settings::read_regional_settings(*conn).value()),
            r.text);
}

}  // namespace
