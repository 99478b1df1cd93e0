#include "services/csv_io/products.h"

#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "core/quantity.h"
#include "core/text.h"
#include "db/repo/categories.h"
#include "services/audit.h"
#include "services/csv_io/export.h"
#include "services/csv_io/money_text.h"
#include "services/product_save.h"
#include "services/product_validation.h"
#include "services/unicode_text.h"

namespace qalix::services::csv_io {

using db::products::PartNumber;
using db::products::PartNumberKind;
using db::products::ProductData;
using db::products::ProductKind;
using db::products::TyreSpec;
using modules::Module;

namespace {

std::optional<ProductKind> parse_product_kind(const std::string& cell) {
  const std::string k = unicode_text::to_lower(cell);
  if (k.empty() || k == "item" || k == "stock" || k == "product") return ProductKind::stock;
  if (k == "service") return ProductKind::service;
  if (k == "package") return ProductKind::package;
  return std::nullopt;
}

std::optional<bool> parse_active(const std::string& cell) {
  const std::string k = unicode_text::to_lower(cell);
  for (const char* yes : {"", "y", "1", "yes", "true", "haan", "active"})
    if (k == yes) return true;
  for (const char* no : {"n", "0", "no", "nahi", "false", "inactive"})
    if (k == no) return false;
  return std::nullopt;
}

// The first `n` characters (Unicode scalar values) of UTF-8 text.
std::string first_chars(std::string_view s, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (count == n) return std::string(s.substr(0, i));
    ++count;
  }
  return std::string(s);
}

// The number the export writes in "part_number": the first of kind part,
// else the first of any kind.
const std::string* first_part_number(const std::vector<PartNumber>& list) {
  for (const auto& pn : list)
    if (pn.kind == PartNumberKind::part) return &pn.number;
  return list.empty() ? nullptr : &list.front().number;
}

// Whether the tyre read from a cell names the stored size (width, profile
// and rim), so the stored load index, speed rating and DOT stay.
bool same_size(const std::optional<TyreSpec>& stored, const TyreSpec& read) {
  return stored && stored->width == read.width && stored->profile == read.profile && stored->rim == read.rim;
}

// A name cell that names the stored category or brand keeps it, even when
// another category shares the name.
bool names_stored(const std::unordered_map<std::int64_t, std::string>& names, std::optional<std::int64_t> id,
                  const std::string& cell) {
  if (!id) return false;
  auto it = names.find(*id);
  return it != names.end() && text::ascii_iequal(it->second, cell);
}

struct Lookups {
  std::vector<db::categories::Unit> units;
  std::unordered_map<std::int64_t, std::string> category_names;
  std::unordered_map<std::int64_t, std::string> brand_names;
};

Result<Lookups> load_lookups(db::Connection& conn) {
  Lookups l;
  l.units = QX_TRY(db::categories::load_active_units(conn));
  for (auto& c : QX_TRY(db::categories::load_categories(conn))) l.category_names.emplace(c.id, std::move(c.name));
  for (auto& b : QX_TRY(db::categories::load_brands(conn))) l.brand_names.emplace(b.id, std::move(b.name));
  return l;
}

std::optional<std::int64_t> find_unit(const std::vector<db::categories::Unit>& units, const std::string& cell) {
  for (const auto& u : units)
    if (text::ascii_iequal(u.code, cell)) return u.id;
  for (const auto& u : units)
    if (text::ascii_iequal(u.name, cell)) return u.id;
  return std::nullopt;
}

// A reorder point cell, in milli-units: as large as the level it watches,
// either side of zero (a negative one is the product's own refusal). A
// number beyond that, or beyond 64 bits, is too large; a text that is no
// number is "errors.importNumber".
using ReorderCell = SignedLevel<"errors.quantityTooLarge">;

// What the rows of one file share: the lookups, the module switches, the
// parse so far, and what earlier rows took (codes, barcodes, products).
struct ProductParseState {
  Lookups lookups;
  bool tyres_on = false;
  bool parts_on = false;
  ProductParse out;
  std::unordered_set<std::string> codes_seen;
  std::unordered_set<std::string> barcodes_seen;
  std::unordered_set<std::int64_t> matched_seen;
};

// One row as its readers take it, cell by cell, and what it becomes.
struct ProductRowRead {
  std::string code;
  MoneyCell retail;
  MoneyCell discounted;
  MoneyCell cost;
  ReorderCell reorder;
  ProductKind kind = ProductKind::stock;
  std::optional<std::int64_t> unit;
  bool active = true;
  std::optional<TyreSpec> tyre;
  ProductImportRow result;  // from the match on
};

// Records the row's one issue and answers false: the row ends there.
bool refuse_product_row(ProductParseState& s, const ImportRow& row, const char* column, std::string_view key) {
  push_issue(s.out.issues, row.line, column, key);
  return false;
}

// A cell's value as `read` gives it, or, when it gives none, the row's issue
// on `column`.
template <typename Field, typename Read>
bool take_product_cell(const std::optional<Read>& read, Field& into, ProductParseState& s, const ImportRow& row,
                       const char* column, std::string_view key) {
  if (!read) return refuse_product_row(s, row, column, key);
  into = *read;
  return true;
}

// The code, unique in the file whatever becomes of its row.
bool read_product_code(const ImportRow& row, ProductParseState& s, ProductRowRead& r) {
  r.code = cell_text(row, "code");
  if (!r.code.empty() && !s.codes_seen.insert(unicode_text::to_lower(r.code)).second)
    return refuse_product_row(s, row, "code", "errors.importDuplicateCode");
  return true;
}

// The three prices, any of them refused on the retail price's column.
bool read_product_prices(const ImportRow& row, ProductParseState& s, ProductRowRead& r) {
  r.retail = parse_money_cell(row, "retail_price");
  r.discounted = parse_money_cell(row, "discounted_price");
  r.cost = parse_money_cell(row, "cost_price");
  if (r.retail.bad || r.discounted.bad || r.cost.bad)
    return refuse_product_row(s, row, "retail_price", "errors.importMoney");
  return true;
}

// The reorder point, in milli-units; blank is none.
bool read_product_reorder(const ImportRow& row, ProductParseState& s, ProductRowRead& r) {
  const std::string& cell = cell_text(row, "reorder_point");
  if (cell.empty()) return true;
  const std::string_view text = text::trim(cell);
  if (!is_scaled_decimal_text(text, 3)) return refuse_product_row(s, row, "reorder_point", "errors.importNumber");
  std::optional<ReorderCell> read;
  if (const auto milli = parse_scaled_decimal(text, 3)) read = ReorderCell::from(*milli);
  return take_product_cell(read, r.reorder, s, row, "reorder_point", ReorderCell::refusal_key());
}

bool read_product_kind(const ImportRow& row, ProductParseState& s, ProductRowRead& r) {
  return take_product_cell(parse_product_kind(cell_text(row, "kind")), r.kind, s, row, "kind", "errors.importKind");
}

// The unit, by code or name among the active units; blank keeps the stored one.
bool read_product_unit(const ImportRow& row, ProductParseState& s, ProductRowRead& r) {
  const std::string& cell = cell_text(row, "unit");
  if (cell.empty()) return true;
  return take_product_cell(find_unit(s.lookups.units, cell), r.unit, s, row, "unit", "errors.unknownUnit");
}

bool read_product_active(const ImportRow& row, ProductParseState& s, ProductRowRead& r) {
  return take_product_cell(parse_active(cell_text(row, "active")), r.active, s, row, "active", "errors.importYesNo");
}

// The tyre size, read only with the module on: width and rim, or width,
// profile and rim.
bool read_product_tyre(const ImportRow& row, ProductParseState& s, ProductRowRead& r) {
  const std::string& cell = cell_text(row, "tyre_size");
  if (!s.tyres_on || cell.empty()) return true;
  const auto n = collect_digit_runs(cell);
  if (n.size() != 2 && n.size() != 3) return refuse_product_row(s, row, "tyre_size", "errors.tyreSize");
  r.tyre = TyreSpec{};
  r.tyre->width = n.front();
  if (n.size() == 3) r.tyre->profile = n[1];
  r.tyre->rim = n.back();
  return true;
}

// The row's own cells, a column group at a time; the first cell refused is
// the row's issue.
bool read_product_cells(const ImportRow& row, ProductParseState& s, ProductRowRead& r) {
  return read_product_code(row, s, r) && read_product_prices(row, s, r) && read_product_reorder(row, s, r) &&
         read_product_kind(row, s, r) && read_product_unit(row, s, r) && read_product_active(row, s, r) &&
         read_product_tyre(row, s, r);
}

// The stored product the row updates, matched by its code, else by its
// name; one row per stored product. A product sold through option variants
// has one row per variant in an export, and its columns belong to the
// variants, not to the product: such a row is refused rather than written
// over the default variant. A new product starts from the empty record.
Result<bool> match_product_row(db::Connection& conn, const ImportRow& row, ProductParseState& s, ProductRowRead& r) {
  const std::string& name = cell_text(row, "name");
  auto& matched = r.result.productId;
  matched = r.code.empty() ? QX_TRY(db::products::find_product_by_name(conn, name))
                           : QX_TRY(db::products::find_product_by_code(conn, r.code));
  if (matched && !s.matched_seen.insert(*matched).second)
    return refuse_product_row(s, row, "name", "errors.importDuplicateCode");
  if (!matched) return true;
  r.result.data = QX_TRY(db::products::load_product_detail(conn, *matched)).data;
  bool variant_active = false;
  for (const auto& v : r.result.data.variants) variant_active = variant_active || v.isActive;
  if (variant_active) return refuse_product_row(s, row, "barcode", "errors.variants");
  return true;
}

// The row merged into the data it starts from: what its columns cover is
// taken, a cell naming the stored value keeps the stored data behind it.
void merge_product_cells(const ImportRow& row, const ProductParseState& s, ProductRowRead& r) {
  ProductData& d = r.result.data;
  d.kind = r.kind;
  d.name = cell_text(row, "name");
  d.code = r.code;
  d.isActive = r.active;
  if (has_cell(row, "name_2")) d.name2 = cell_text(row, "name_2");
  if (has_cell(row, "barcode")) d.barcode = cell_text(row, "barcode");
  if (has_cell(row, "oil_grade")) d.oilGrade = cell_text(row, "oil_grade");
  if (has_cell(row, "rack_location")) d.rackLocation = cell_text(row, "rack_location");
  if (has_cell(row, "discounted_price")) d.discountedPricePaisa = r.discounted.value;
  if (r.retail.value) d.retailPricePaisa = *r.retail.value;
  if (r.cost.value) d.costPaisa = *r.cost.value;
  d.reorderPointMilli = r.reorder;
  if (r.unit) d.unitId = r.unit;
  if (r.tyre && !same_size(d.tyre, *r.tyre)) d.tyre = r.tyre;
  // The part number, read only with the module on.
  if (const std::string& part_cell = cell_text(row, "part_number"); s.parts_on && !part_cell.empty()) {
    const std::string* stored = first_part_number(d.partNumbers);
    if (!stored || *stored != part_cell) d.partNumbers = {PartNumber{PartNumberKind::part, part_cell}};
  }
  r.result.categoryName = cell_text(row, "category");
  if (names_stored(s.lookups.category_names, d.categoryId, r.result.categoryName)) r.result.categoryName.clear();
  r.result.brandName = cell_text(row, "brand");
  if (names_stored(s.lookups.brand_names, d.brandId, r.result.brandName)) r.result.brandName.clear();
}

// The product form's checks; the data as they return it.
Result<bool> validate_product_row(const ImportRow& row, const std::set<Module>& modules, ProductParseState& s,
                                  ProductRowRead& r) {
  auto checked = product_validation::validate_product(r.result.data, modules);
  if (!checked) {
    const AppError& e = checked.error();
    if (e.kind() == ErrorKind::ModuleOff) return refuse_product_row(s, row, "kind", "errors.moduleOff");
    if (e.kind() == ErrorKind::Validation) return refuse_product_row(s, row, "name", e.detail());
    return std::move(checked).error();
  }
  r.result.data = std::move(*checked);
  return true;
}

// The barcode: not on another stored product, nor on another row.
Result<bool> check_product_barcode(db::Connection& conn, const ImportRow& row, ProductParseState& s,
                                   const ProductRowRead& r) {
  const std::string& bc = r.result.data.barcode;
  if (bc.empty()) return true;
  if (s.barcodes_seen.contains(bc) || QX_TRY(db::products::is_barcode_taken(conn, bc, r.result.productId)))
    return refuse_product_row(s, row, "barcode", "errors.barcodeTaken");
  s.barcodes_seen.insert(bc);
  return true;
}

// The links the writer checks (a parent product deleted since, say), so the
// preview shows what the import would refuse.
Result<bool> check_product_links(db::Connection& conn, const ImportRow& row, ProductParseState& s,
                                 const ProductRowRead& r) {
  auto linked = product_save::check_links(conn, r.result.productId, r.result.data);
  if (linked) return true;
  if (linked.error().kind() != ErrorKind::Validation) return std::move(linked).error();
  return refuse_product_row(s, row, "name", linked.error().detail());
}

// One row: its cells, its match, the merge, and the checks the writer would
// make; an issue at the first that refuses, else a row to write.
Status parse_product_row(db::Connection& conn, const ImportRow& row, const std::set<Module>& modules,
                         ProductParseState& s) {
  ProductRowRead r;
  if (!read_product_cells(row, s, r)) return {};
  if (!QX_TRY(match_product_row(conn, row, s, r))) return {};
  merge_product_cells(row, s, r);
  if (!QX_TRY(validate_product_row(row, modules, s, r))) return {};
  if (!QX_TRY(check_product_barcode(conn, row, s, r))) return {};
  if (!QX_TRY(check_product_links(conn, row, s, r))) return {};
  s.out.rows.push_back(std::move(r.result));
  return {};
}

}  // namespace

std::vector<std::int64_t> collect_digit_runs(std::string_view text) {
  std::vector<std::int64_t> out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    std::int64_t v = 0;
    bool fits = true;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      const int d = text[i] - '0';
      if (v > (std::numeric_limits<std::int64_t>::max() - d) / 10) fits = false;
      else v = v * 10 + d;
    }
    if (fits) out.push_back(v);
  }
  return out;
}

Result<ProductParse> parse_product_rows(db::Connection& conn, const std::vector<ImportRow>& file,
                                        const std::set<Module>& modules) {
  ProductParseState s;
  s.lookups = QX_TRY(load_lookups(conn));
  s.tyres_on = modules.contains(Module::tyre_specs);
  s.parts_on = modules.contains(Module::part_numbers);
  for (const ImportRow& row : file) QX_CHECK(parse_product_row(conn, row, modules, s));
  return std::move(s.out);
}

Result<ImportPreview> preview_product_import(db::Connection& conn, const ImportFile& file) {
  const auto modules = QX_TRY(modules::load_enabled_modules(conn));
  const ProductParse parse = QX_TRY(parse_product_rows(conn, file.rows, modules));
  ImportPreview p;
  for (const auto& r : parse.rows) (r.productId ? p.updated : p.created) += 1;
  p.issues = parse.issues;
  p.rows = p.created + p.updated + static_cast<std::int64_t>(p.issues.size());
  p.ignoredColumns = ignored_columns(file, product_columns());
  return p;
}

Result<ImportPreview> import_products(db::Connection& conn, const UserPublic& user, const std::vector<ImportRow>& file,
                                      std::string_view file_name, std::string_view at) {
  const auto modules = QX_TRY(modules::load_enabled_modules(conn));
  const ProductParse parse = QX_TRY(parse_product_rows(conn, file, modules));
  if (!parse.issues.empty()) return AppError::validation("errors.importHasErrors");

  // An import never writes the wash-package rows: a matched package keeps its own.
  const db::products::ProductModules switches{modules.contains(Module::tyre_specs),
                                              modules.contains(Module::part_numbers), false};
  ImportPreview done;
  for (const ProductImportRow& r : parse.rows) {
    ProductData data = r.data;
    // Looked up at write time, so rows naming one new category create it once.
    if (!r.categoryName.empty()) {
      auto id = QX_TRY(db::categories::find_category_by_name(conn, r.categoryName));
      if (!id) {
        db::categories::CategoryInput in;
        in.name = first_chars(r.categoryName, 80);
        in.commission = db::categories::Commission(db::categories::CommissionKind::none, 0);
        in.loyaltyPointsPer100Rupees = 1;
        id = QX_TRY(db::categories::insert_category(conn, in, at, user.id));
      }
      data.categoryId = id;
    }
    if (!r.brandName.empty()) {
      auto id = QX_TRY(db::categories::find_brand_by_name(conn, r.brandName));
      if (!id) id = QX_TRY(db::categories::insert_brand(conn, first_chars(r.brandName, 60), at));
      data.brandId = id;
    }
    QX_CHECK(product_save::store_product(conn, r.productId, data, switches, "import", at, user.id));
    (r.productId ? done.updated : done.created) += 1;
  }
  done.rows = done.created + done.updated;
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id,
      audit::AuditEntry{"import", "product", 0, std::nullopt,
                        wire::json{{"created", done.created}, {"file", std::string(file_name)},
                                   {"updated", done.updated}},
                        std::nullopt}));
  return done;
}

}  // namespace qalix::services::csv_io
