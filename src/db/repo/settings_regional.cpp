/*
 * Stores and validates the shop's regional choices: country, currency, number and date formats,
 * time zone, tax labels and cash denominations. The denominations sit in one column as a JSON
 * array, which denominations_json writes and parse_denominations reads. Validation returns a
 * cleaned copy with trimmed texts and a sorted list; that copy is what should be saved, since
 * update_regional_settings performs no checks. Reading does not validate again, and a denomination
 * text that cannot be parsed yields an empty list, not an error.
 */
#include "db/repo/settings_regional.h"

#include <algorithm>

#include "core/text.h"
#include "core/dates.h"

namespace qalix::db::settings {

// The regional settings' notes and coins as stored, read back into the page
// that saves them (see StoredKey): defined here alone, so no other file holds
// it.
struct StoredRegionalSettings {
  static constexpr StoredKey key() { return {}; }
};

// The order of the list is kept: 1000 and 500 become [1000,500].
std::string denominations_json(const std::vector<std::int64_t>& list) { return wire::to_json(list).dump(); }

std::vector<std::int64_t> parse_denominations(std::string_view text) {
  // With exceptions off, broken JSON gives a discarded value, which is not an array and so ends in
  // the empty list below.
  auto j = wire::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  std::vector<std::int64_t> out;
  if (!j.is_array()) return {};
  for (const auto& e : j) {
    // This test has to come before the conversion: the library also counts unsigned numbers as
    // integers, and 9223372036854775808 would not fit in an int64_t.
    if (e.is_number_unsigned() && e.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return {};
    // One bad element rejects the whole list, including the numbers already collected: [1000,
    // 500.5] gives an empty list, not 1000 alone.
    if (!e.is_number_integer()) return {};
    out.push_back(e.get<std::int64_t>());
  }
  return out;
}

Result<RegionalSettings> read_regional_settings(Connection& conn) {
  auto st = QX_TRY(conn.query_row(
      "SELECT country_code, currency_code, currency_symbol, currency_symbol_after, currency_symbol_space, "
      "money_decimals, number_format, date_format, timezone, tax_name, tax_invoice_title, tax_id_label, "
      "tax_reg_label, id_doc_label, cash_denominations_json FROM shop_settings WHERE id = 1"));
  RegionalSettings s;
  s.countryCode = QX_TRY(st.text_at(0));
  s.currencyCode = QX_TRY(st.text_at(1));
  s.currencySymbol = QX_TRY(st.text_at(2));
  s.symbolAfter = QX_TRY(st.flag_at(3));
  s.symbolSpace = QX_TRY(st.flag_at(4));
  s.moneyDecimals = QX_TRY(st.int_at(5));
  s.numberFormat = QX_TRY(st.text_at(6));
  s.dateFormat = QX_TRY(st.text_at(7));
  s.timezone = QX_TRY(st.text_at(8));
  s.taxName = QX_TRY(st.text_at(9));
  s.taxInvoiceTitle = QX_TRY(st.text_at(10));
  s.taxIdLabel = QX_TRY(st.text_at(11));
  s.taxRegLabel = QX_TRY(st.text_at(12));
  s.idDocLabel = QX_TRY(st.text_at(13));
  // The parsed vector holds its own numbers and lives until the loop ends, so it does not depend
  // on the text it came from.
  for (const auto d : parse_denominations(QX_TRY(st.text_at(14))))
    s.cashDenominations.push_back(Denomination::from_stored(StoredRegionalSettings::key(), d));
  return s;
}

Status update_regional_settings(Connection& conn, const RegionalSettings& s, std::string_view at,
                                std::optional<std::int64_t> user_id) {
  // The braces at ?15 build a vector of plain integers from the denominations, and that is saved
  // as a single JSON text.
  return conn.execute(
      "UPDATE shop_settings SET country_code = ?1, currency_code = ?2, currency_symbol = ?3, "
      "currency_symbol_after = ?4, currency_symbol_space = ?5, money_decimals = ?6, number_format = ?7, "
      "date_format = ?8, timezone = ?9, tax_name = ?10, tax_invoice_title = ?11, tax_id_label = ?12, "
      "tax_reg_label = ?13, id_doc_label = ?14, cash_denominations_json = ?15, updated_at = ?16, updated_by = ?17 "
      "WHERE id = 1",
      s.countryCode, s.currencyCode, s.currencySymbol, s.symbolAfter, s.symbolSpace, s.moneyDecimals,
      s.numberFormat, s.dateFormat, s.timezone, s.taxName, s.taxInvoiceTitle, s.taxIdLabel, s.taxRegLabel,
      s.idDocLabel, denominations_json({s.cashDenominations.begin(), s.cashDenominations.end()}), at, user_id);
}

namespace {
// Empty text gives true, so both callers test the length as well.
bool all_ascii_upper_letters(std::string_view s) {
  for (char c : s)
    if (c < 'A' || c > 'Z') return false;
  return true;
}

// Trimmed, 1 to `max` characters, else errors.regionalSettings.
Result<std::string> required_word(std::string_view in, std::size_t max) {
  // t is a view into the argument; the text is copied into a string only once it has passed.
  const auto t = text::trim(in);
  const auto n = text::char_count(t);
  if (n < 1 || n > max || text::has_refused_control(t)) return AppError::validation("errors.regionalSettings");
  return std::string(t);
}
}  // namespace

Result<RegionalSettings> validate_regional_settings(const RegionalSettings& in) {
  // Starting from a copy lets symbolAfter and symbolSpace pass through unchanged, as they have no
  // check below.
  RegionalSettings s = in;
  s.countryCode = text::ascii_upper(text::trim(in.countryCode));
  // " pk" becomes "PK" and passes, "other" passes as "OTHER", and "PAK" is refused for its three
  // letters.
  if (!(s.countryCode == "OTHER" || (s.countryCode.size() == 2 && all_ascii_upper_letters(s.countryCode))))
    return AppError::validation("errors.regionalSettings");
  s.currencyCode = text::ascii_upper(text::trim(in.currencyCode));
  if (s.currencyCode.size() != 3 || !all_ascii_upper_letters(s.currencyCode))
    return AppError::validation("errors.regionalSettings");
  if (s.moneyDecimals != 0 && s.moneyDecimals != 2) return AppError::validation("errors.regionalSettings");
  static constexpr std::string_view kNumberFormats[] = {"comma_dot", "dot_comma", "space_comma", "indian"};
  // The format names are compared exactly, without trimming or a change of case, so "Indian" is
  // refused. The date formats below follow the same rule.
  if (std::find(std::begin(kNumberFormats), std::end(kNumberFormats), s.numberFormat) == std::end(kNumberFormats))
    return AppError::validation("errors.regionalSettings");
  static constexpr std::string_view kDateFormats[] = {"DD-MM-YYYY", "DD/MM/YYYY", "MM/DD/YYYY", "YYYY-MM-DD"};
  if (std::find(std::begin(kDateFormats), std::end(kDateFormats), s.dateFormat) == std::end(kDateFormats))
    return AppError::validation("errors.regionalSettings");
  s.timezone = std::string(text::trim(in.timezone));
  if (!dates::find_time_zone(s.timezone)) return AppError::validation("errors.timezone");
  auto& d = s.cashDenominations;
  // unique removes only equal neighbours, so the sort must come first: 100, 500, 100 becomes 500,
  // 100, 100 and then 500, 100. The descending order also puts the largest value in front and the
  // smallest at the back for the range test.
  std::sort(d.begin(), d.end(), std::greater<>());
  d.erase(std::unique(d.begin(), d.end()), d.end());
  // The empty test stands first because front and back need at least one element. The limit of 24
  // applies after duplicates are gone, and both 1 and 100000000 are still allowed.
  if (d.empty() || d.size() > 24 || d.back() < 1 || d.front() > 100000000)
    return AppError::validation("errors.denominationList");
  s.currencySymbol = QX_TRY(required_word(in.currencySymbol, 8));
  s.taxName = QX_TRY(required_word(in.taxName, 20));
  s.taxInvoiceTitle = QX_TRY(required_word(in.taxInvoiceTitle, 40));
  s.taxIdLabel = QX_TRY(required_word(in.taxIdLabel, 30));
  s.taxRegLabel = QX_TRY(required_word(in.taxRegLabel, 30));
  s.idDocLabel = QX_TRY(required_word(in.idDocLabel, 30));
  return s;
}

wire::json serialize_regional_settings(const RegionalSettings& s) { return wire::to_json(s); }

std::string encode_regional_settings_response(const RegionalSettings& s) {
  // The arguments ask for compact output and leave non-ASCII text as UTF-8. The replace handler
  // puts a substitute character where bytes are not valid UTF-8; the default handler would throw.
  return wire::to_json(s).dump(-1, ' ', false, wire::json::error_handler_t::replace);
}

Result<RegionalSettings> deserialize_regional_settings(const wire::json& in) {
  RegionalSettings s;
  std::string err;
  if (!wire::decode(in, s, err)) return AppError::json(err);
  return s;
}

}  // namespace qalix::db::settings
