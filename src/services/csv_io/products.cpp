#include "services/csv_io/products.h"

#include <limits>
#include <unordered_map>
#include <unordered_set>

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

std::optional<ProductKind> parse_kind(const std::string& cell) {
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
  const Lookups lookups = QX_TRY(load_lookups(conn));
  const bool tyres_on = modules.contains(Module::tyre_specs);
  const bool parts_on = modules.contains(Module::part_numbers);

  ProductParse out;
  std::unordered_set<std::string> codes_seen;
  std::unordered_set<std::string> barcodes_seen;
  std::unordered_set<std::int64_t> matched_seen;
  for (const ImportRow& row : file) {
    const std::int64_t line = row.line;
    auto issue = [&](const char* column, std::string_view key) { push_issue(out.issues, line, column, key); };

    // 1. Code, unique in the file whatever becomes of its row.
    const std::string& code = cell_text(row, "code");
    if (!code.empty() && !codes_seen.insert(unicode_text::to_lower(code)).second) {
      issue("code", "errors.importDuplicateCode");
      continue;
    }
    // 2. Prices.
    const auto retail = parse_money_cell(row, "retail_price");
    const auto discounted = parse_money_cell(row, "discounted_price");
    const auto cost = parse_money_cell(row, "cost_price");
    if (retail.bad || discounted.bad || cost.bad) {
      issue("retail_price", "errors.importMoney");
      continue;
    }
    // 3. Reorder point, in milli-units.
    std::int64_t reorder = 0;
    if (const std::string& cell = cell_text(row, "reorder_point"); !cell.empty()) {
      const auto v = parse_scaled_decimal(text::trim(cell), 3);
      if (!v) {
        issue("reorder_point", "errors.importNumber");
        continue;
      }
      reorder = *v;
    }
    // 4. Kind.
    const auto kind = parse_kind(cell_text(row, "kind"));
    if (!kind) {
      issue("kind", "errors.importKind");
      continue;
    }
    // 5. Unit, by code or name among the active units.
    std::optional<std::int64_t> unit;
    if (const std::string& cell = cell_text(row, "unit"); !cell.empty()) {
      unit = find_unit(lookups.units, cell);
      if (!unit) {
        issue("unit", "errors.unknownUnit");
        continue;
      }
    }
    // 6. Active.
    const auto active = parse_active(cell_text(row, "active"));
    if (!active) {
      issue("active", "errors.importYesNo");
      continue;
    }
    // 7. Tyre size (module on only).
    std::optional<TyreSpec> tyre;
    if (const std::string& cell = cell_text(row, "tyre_size"); tyres_on && !cell.empty()) {
      const auto n = collect_digit_runs(cell);
      if (n.size() == 2) {
        tyre = TyreSpec{};
        tyre->width = n[0];
        tyre->rim = n[1];
      } else if (n.size() == 3) {
        tyre = TyreSpec{};
        tyre->width = n[0];
        tyre->profile = n[1];
        tyre->rim = n[2];
      } else {
        issue("tyre_size", "errors.tyreSize");
        continue;
      }
    }
    // 8. Part number (module on only).
    const std::string& part_cell = cell_text(row, "part_number");
    const bool part_given = parts_on && !part_cell.empty();

    // 9. Match: by code, else by name; one row per stored product.
    const std::string& name = cell_text(row, "name");
    std::optional<std::int64_t> matched = code.empty() ? QX_TRY(db::products::find_product_by_name(conn, name))
                                                       : QX_TRY(db::products::find_product_by_code(conn, code));
    if (matched && !matched_seen.insert(*matched).second) {
      issue("name", "errors.importDuplicateCode");
      continue;
    }
    // 10. Starting data. A product sold through option variants has one row
    // per variant in an export, and its columns belong to the variants, not
    // to the product: such a row is refused rather than written over the
    // default variant.
    ProductData d;
    if (matched) {
      d = QX_TRY(db::products::load_product_detail(conn, *matched)).data;
      bool variant_active = false;
      for (const auto& v : d.variants) variant_active = variant_active || v.isActive;
      if (variant_active) {
        issue("barcode", "errors.variants");
        continue;
      }
    }
    // 11. Merge.
    d.kind = *kind;
    d.name = name;
    d.code = code;
    d.isActive = *active;
    if (has_cell(row, "name_2")) d.name2 = cell_text(row, "name_2");
    if (has_cell(row, "barcode")) d.barcode = cell_text(row, "barcode");
    if (has_cell(row, "oil_grade")) d.oilGrade = cell_text(row, "oil_grade");
    if (has_cell(row, "rack_location")) d.rackLocation = cell_text(row, "rack_location");
    if (has_cell(row, "discounted_price")) d.discountedPricePaisa = discounted.value;
    if (retail.value) d.retailPricePaisa = *retail.value;
    if (cost.value) d.costPaisa = *cost.value;
    d.reorderPointMilli = reorder;
    if (unit) d.unitId = unit;
    if (tyre && !same_size(d.tyre, *tyre)) d.tyre = tyre;
    if (part_given) {
      const std::string* stored = first_part_number(d.partNumbers);
      if (!stored || *stored != part_cell) d.partNumbers = {PartNumber{PartNumberKind::part, part_cell}};
    }
    std::string category = cell_text(row, "category");
    if (names_stored(lookups.category_names, d.categoryId, category)) category.clear();
    std::string brand = cell_text(row, "brand");
    if (names_stored(lookups.brand_names, d.brandId, brand)) brand.clear();

    // 12. The product form's checks.
    auto checked = product_validation::validate_product(d, modules);
    if (!checked) {
      const AppError& e = checked.error();
      if (e.kind() == ErrorKind::ModuleOff) issue("kind", "errors.moduleOff");
      else if (e.kind() == ErrorKind::Validation) issue("name", e.detail());
      else return std::move(checked).error();
      continue;
    }
    // 13. Barcode: not on another stored product, nor on another row.
    if (const std::string& bc = checked->barcode; !bc.empty()) {
      if (barcodes_seen.contains(bc) || QX_TRY(db::products::is_barcode_taken(conn, bc, matched))) {
        issue("barcode", "errors.barcodeTaken");
        continue;
      }
      barcodes_seen.insert(bc);
    }
    // 14. The links the writer checks (a parent product deleted since, say),
    // so the preview shows what the import would refuse.
    if (auto linked = product_save::check_links(conn, matched, *checked); !linked) {
      if (linked.error().kind() != ErrorKind::Validation) return std::move(linked).error();
      issue("name", linked.error().detail());
      continue;
    }
    out.rows.push_back(ProductImportRow{matched, std::move(*checked), std::move(category), std::move(brand)});
  }
  return out;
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
        in.commissionKind = db::categories::CommissionKind::none;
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
