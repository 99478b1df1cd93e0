// The stock family's statements: levels, log, batches, serials, the views.
#include "db/repo/stock.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <unordered_map>

#include "core/arith.h"
#include "core/search.h"
#include "core/ulid.h"
#include "db/repo/sold_units.h"

namespace qalix::db::stock {

namespace {

// For lookups by an id the caller expects to exist: there a missing row is a database error, while
// the searching lookups below answer with an empty optional.
AppError no_row(std::string_view what) { return AppError::database("no row: " + std::string(what)); }

// The one expiry rule of stock: a batch dated before the cut-off held by
// the SQL parameter `param` has expired: the allocation no longer draws on
// it, the counter does not count it and the batch list marks it (an undated
// batch never expires). `b` is the batch.
std::string expired_batch(std::string_view param) {
  // The comparison is strict: a batch dated on the cut-off day itself is still good, one dated the
  // day before has expired. The IS NOT NULL test makes the result a plain 0 for an undated batch.
  // Without it the result would be NULL, NOT would keep it NULL, and allocation_levels would lose
  // its undated batches.
  return "(b.expiry_date IS NOT NULL AND b.expiry_date < " + std::string(param) + ")";
}

}  // namespace

// ---- levels and the log ----

Result<std::optional<LevelRow>> find_level(Connection& conn, std::int64_t variant_id, std::int64_t warehouse_id,
                                           std::optional<std::int64_t> batch_id) {
  // Stock without a batch sits in a level whose batch_id is NULL, and `=` does not match NULL with
  // NULL. Folding both sides to 0 makes the unbatched level findable; the other statements that
  // look a level up by an optional batch use the same condition and must keep to it.
  auto st = QX_TRY(conn.prepare(
      "SELECT id, qty_milli FROM stock_levels WHERE variant_id = ?1 AND warehouse_id = ?2 AND COALESCE(batch_id, 0) "
      "= COALESCE(?3, 0)"));
  st.bind_all(variant_id, warehouse_id, batch_id);
  // An empty result means there is no level row yet, which a caller must tell apart from a row
  // holding 0: set_level_qty needs the id of a row, insert_level makes one.
  if (!QX_TRY(st.step())) return std::optional<LevelRow>{};
  return std::optional<LevelRow>(LevelRow{QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1))});
}

// Stores an absolute quantity, not a difference. A balance worked out from find_level is right
// only if no other write to that level comes between the read and this call. The damaged figure of
// the row stays as it is.
Status set_level_qty(Connection& conn, std::int64_t level_id, std::int64_t qty_milli, std::string_view at) {
  return conn.execute("UPDATE stock_levels SET qty_milli = ?2, updated_at = ?3 WHERE id = ?1", level_id, qty_milli,
                      at);
}

// Inserts without looking for an existing row of the same variant, warehouse and batch, so the
// caller must know there is none, as reset_level does after an update that changed no row.
Status insert_level(Connection& conn, std::int64_t variant_id, std::int64_t warehouse_id,
                    std::optional<std::int64_t> batch_id, std::int64_t qty_milli, std::string_view at) {
  return conn.execute(
      "INSERT INTO stock_levels (variant_id, warehouse_id, batch_id, qty_milli, updated_at) VALUES (?1, ?2, ?3, ?4, "
      "?5)",
      variant_id, warehouse_id, batch_id, qty_milli, at);
}

// Appends one movement and leaves stock_levels alone. level_mismatches compares the summed
// qty_milli of these rows with the stored level, so a movement and its level change belong in the
// same transaction. The signed quantity is what counts there; balance_after_milli is just stored
// and shown.
Status insert_log_row(Connection& conn, const LogInsert& r) {
  return conn.execute(
      "INSERT INTO inventory_log (uuid, at, business_date, variant_id, warehouse_id, batch_id, serial_id, kind, "
      "qty_milli, unit_cost_paisa, balance_after_milli, source_type, source_id, reason, user_id)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)",
      r.uuid, r.at, r.business_date, r.variant_id, r.warehouse_id, r.batch_id, r.serial_id, r.kind, r.qty_milli,
      r.unit_cost_paisa, r.balance_after_milli, r.source_type, r.source_id, r.reason, r.user_id);
}

// Gives the quantity first and the damaged part second. Unlike find_level, it reports a missing
// row as {0, 0}, so the answer does not tell whether the level exists.
Result<std::pair<std::int64_t, std::int64_t>> read_stock_level(Connection& conn, std::int64_t variant_id,
                                                               std::int64_t warehouse_id,
                                                               std::optional<std::int64_t> batch_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT qty_milli, damaged_milli FROM stock_levels WHERE variant_id = ?1 AND warehouse_id = ?2 AND "
      "COALESCE(batch_id, 0) = COALESCE(?3, 0)"));
  st.bind_all(variant_id, warehouse_id, batch_id);
  if (!QX_TRY(st.step())) return std::pair<std::int64_t, std::int64_t>{0, 0};
  return std::pair<std::int64_t, std::int64_t>{QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1))};
}

// The subtraction happens inside the statement, on the stored value: 3000 damaged lowered by 1000
// leaves 2000, with no earlier read that could go stale. The amount is passed as a positive
// number, and qty_milli of the level is not changed.
Status lower_damaged(Connection& conn, std::int64_t variant_id, std::int64_t warehouse_id,
                     std::optional<std::int64_t> batch_id, std::int64_t qty_milli, std::string_view at) {
  return conn.execute(
      "UPDATE stock_levels SET damaged_milli = damaged_milli - ?4, updated_at = ?5 WHERE variant_id = ?1 AND "
      "warehouse_id = ?2 AND COALESCE(batch_id, 0) = COALESCE(?3, 0)",
      variant_id, warehouse_id, batch_id, qty_milli, at);
}

// The counterpart of lower_damaged, with the same key match. It is an update without an insert, so
// it takes effect where the level row already exists.
Status raise_damaged(Connection& conn, std::int64_t variant_id, std::int64_t warehouse_id,
                     std::optional<std::int64_t> batch_id, std::int64_t qty_milli) {
  return conn.execute(
      "UPDATE stock_levels SET damaged_milli = damaged_milli + ?4 WHERE variant_id = ?1 AND warehouse_id = ?2 AND "
      "COALESCE(batch_id, 0) = COALESCE(?3, 0)",
      variant_id, warehouse_id, batch_id, qty_milli);
}

// Adds up the batched levels and the unbatched one. A level below zero counts against the rest:
// 5000 and -2000 give 3000. SUM over no rows is NULL, which COALESCE turns into 0.
Result<std::int64_t> stock_in_warehouse(Connection& conn, std::int64_t variant_id, std::int64_t warehouse_id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT COALESCE(SUM(qty_milli), 0) FROM stock_levels WHERE variant_id = ?1 AND warehouse_id = ?2", variant_id,
      warehouse_id));
  return v.value_or(0);
}

// The same sum over all warehouses. Nothing is filtered out, so stock in inactive warehouses and
// in expired batches is part of the figure.
Result<std::int64_t> stock_on_hand(Connection& conn, std::int64_t variant_id) {
  auto v = QX_TRY(
      conn.query_int("SELECT COALESCE(SUM(qty_milli), 0) FROM stock_levels WHERE variant_id = ?1", variant_id));
  return v.value_or(0);
}

// Lists the batches a withdrawal may draw on, as pairs of batch id and quantity in the order to
// use them up. Unbatched stock is left out, as are levels at or below zero. Without a cut-off the
// expiry test is switched off and expired batches are offered too.
Result<std::vector<std::pair<std::int64_t, std::int64_t>>> allocation_levels(Connection& conn,
                                                                            std::int64_t variant_id,
                                                                            std::int64_t warehouse_id,
                                                                            std::optional<std::string_view> cutoff) {
  // `expiry_date IS NULL` sorts as 0 for dated and 1 for undated batches, so the earliest expiry
  // comes first and undated batches come last; the batch id settles ties. The text holds no caller
  // data, so it can be built once and kept.
  static const std::string sql =
      "SELECT sl.batch_id, sl.qty_milli FROM stock_levels sl LEFT JOIN batches b ON b.id = sl.batch_id\n"
      "WHERE sl.variant_id = ?1 AND sl.warehouse_id = ?2 AND sl.qty_milli > 0\n"
      "AND sl.batch_id IS NOT NULL AND (?3 IS NULL OR NOT " + expired_batch("?3") + ")\n"
      "ORDER BY b.expiry_date IS NULL, b.expiry_date, b.id";
  auto st = QX_TRY(conn.prepare(sql));
  st.bind_all(variant_id, warehouse_id, cutoff);
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  while (QX_TRY(st.step())) out.emplace_back(QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1)));
  return out;
}

// The other side of allocation_levels: with the same cut-off, a batched level above zero appears
// in exactly one of the two lists. Both take the rule from expired_batch, which keeps them from
// drifting apart.
Result<std::vector<std::pair<std::int64_t, std::int64_t>>> expired_levels(Connection& conn, std::int64_t variant_id,
                                                                         std::int64_t warehouse_id,
                                                                         std::string_view cutoff) {
  static const std::string sql =
      "SELECT sl.batch_id, sl.qty_milli FROM stock_levels sl JOIN batches b ON b.id = sl.batch_id\n"
      "WHERE sl.variant_id = ?1 AND sl.warehouse_id = ?2 AND sl.qty_milli > 0 AND " + expired_batch("?3") +
      "\nORDER BY b.expiry_date, b.id";
  auto st = QX_TRY(conn.prepare(sql));
  st.bind_all(variant_id, warehouse_id, cutoff);
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  while (QX_TRY(st.step())) out.emplace_back(QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1)));
  return out;
}

// Sums expired stock over all warehouses. A default variant stands for its whole product, any
// other variant for itself: if the default has 2000 expired and its sibling 500, asking for both
// gives 2500 for the default and 500 for the sibling. A variant without expired stock has no
// entry, and the order of the entries is not fixed.
Result<std::vector<std::pair<std::int64_t, std::int64_t>>> expired_stock_of_variants(
    Connection& conn, const std::vector<std::int64_t>& variant_ids, std::string_view cutoff) {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  if (variant_ids.empty()) return out;
  // The ids travel as one JSON array, such as [3,7], in a single bound parameter that json_each
  // unpacks. The statement text thus stays the same for any number of ids.
  std::string ids = "[";
  for (const auto id : variant_ids) {
    // The text starts as a lone bracket, so a size above 1 means an id has been written and a
    // comma is due.
    if (ids.size() > 1) ids += ',';
    ids += std::to_string(id);
  }
  ids += ']';
  // The levels allocation_levels skips with this cut-off: batched, above
  // zero, dated before it (an undated batch never expires).
  static const std::string sql =
      "SELECT v.id, SUM(s.qty_milli) FROM product_variants v\n"
      "JOIN product_variants sv ON sv.product_id = v.product_id AND (v.is_default = 1 OR sv.id = v.id)\n"
      "JOIN stock_levels s ON s.variant_id = sv.id JOIN batches b ON b.id = s.batch_id\n"
      "WHERE v.id IN (SELECT value FROM json_each(?1)) AND s.qty_milli > 0 AND " + expired_batch("?2") +
      " GROUP BY v.id";
  auto st = QX_TRY(conn.prepare(sql));
  st.bind_all(ids, cutoff);
  while (QX_TRY(st.step())) out.emplace_back(QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1)));
  return out;
}

// Gives the net effect of one source document per variant, warehouse, batch and serial. Movements
// of -3000 and +1000 come back as -2000, and a group that has cancelled out to 0 is dropped, so a
// document already undone yields nothing more to undo. Groups come in the order of their first
// movement.
Result<std::vector<SourceGroup>> source_groups(Connection& conn, std::string_view source_type,
                                               std::int64_t source_id) {
  // GROUP BY treats NULLs as equal, so movements without a batch or serial form one group. The
  // cost is taken from the newest log row of this document for the variant, whatever its warehouse
  // or batch, so all groups of one variant carry the same cost.
  auto st = QX_TRY(conn.prepare(
      "SELECT variant_id, warehouse_id, batch_id, serial_id, SUM(qty_milli),\n"
      "(SELECT l2.unit_cost_paisa FROM inventory_log l2 WHERE l2.source_type = ?1 AND l2.source_id = ?2\n"
      "AND l2.variant_id = l.variant_id ORDER BY l2.id DESC LIMIT 1)\n"
      "FROM inventory_log l WHERE source_type = ?1 AND source_id = ?2\n"
      "GROUP BY variant_id, warehouse_id, batch_id, serial_id HAVING SUM(qty_milli) <> 0 ORDER BY MIN(id)"));
  st.bind_all(source_type, source_id);
  std::vector<SourceGroup> out;
  while (QX_TRY(st.step()))
    out.push_back({QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1)), QX_TRY(st.opt_int_at(2)), QX_TRY(st.opt_int_at(3)),
                   QX_TRY(st.int_at(4)), QX_TRY(st.int_at(5))});
  return out;
}

// Tells whether the unit is still where this document left it. For a document that brought it in,
// the unit must be in stock in the given warehouse; for one that took it out, it must be in some
// other status, and warehouse_id plays no part.
Result<bool> source_holds_unit(Connection& conn, std::string_view source_type, std::int64_t source_id,
                               std::int64_t serial_id, std::int64_t warehouse_id, bool brought_in) {
  // The newest movement that still stands must belong to the document; QX_MOVE_STANDS, which
  // expects the alias g, skips records whose movements cancelled out. `IS` gives 0 for a movement
  // without a source id. With no standing movement the subquery is NULL, the condition is not met
  // and the answer is false.
  auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM serials s WHERE s.id = ?3\n"
      "AND CASE WHEN ?5 THEN s.status = 'in_stock' AND s.warehouse_id = ?4 ELSE s.status <> 'in_stock' END\n"
      "AND (SELECT g.source_type = ?1 AND g.source_id IS ?2 FROM inventory_log g\n"
      "WHERE g.variant_id = s.variant_id AND g.serial_id = s.id AND " QX_MOVE_STANDS "\n"
      "ORDER BY g.id DESC LIMIT 1))",
      source_type, source_id, serial_id, warehouse_id, brought_in ? 1 : 0));
  return v.value_or(0) != 0;
}

// Compares the stored levels with what the log adds up to and returns the keys where the two
// differ. It only reports; nothing is corrected here.
Result<std::vector<LevelMismatch>> level_mismatches(Connection& conn) {
  // One pass over each table, summed per key (variant, warehouse, batch or
  // the unbatched level) in memory: the same comparison as grouping the log
  // in SQL, without sorting a million log rows first. A key on one side only
  // counts 0 on the other.
  struct Key {
    // batch is 0 for the unbatched level, the same folding the SQL conditions use, so that the key
    // is three plain integers to hash and compare.
    std::int64_t variant, warehouse, batch;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      // The different factors keep swapped ids, such as variant 1 in warehouse 2 and variant 2 in
      // warehouse 1, from landing on the same hash by design. A collision costs time but not
      // correctness, since operator== decides.
      return std::hash<std::int64_t>()(k.variant * 1000003 ^ k.warehouse * 7919 ^ k.batch);
    }
  };
  struct Sides {
    // Keeps the batch as it was read, because the key has folded NULL to 0 and the result must
    // report an unbatched level as having no batch.
    std::optional<std::int64_t> batch_id;
    std::int64_t level = 0;
    std::int64_t log = 0;
  };
  std::unordered_map<Key, Sides, KeyHash> keys;
  {
    auto st = QX_TRY(conn.prepare("SELECT variant_id, warehouse_id, batch_id, qty_milli FROM inventory_log"));
    while (QX_TRY(st.step())) {
      const auto batch = QX_TRY(st.opt_int_at(2));
      // operator[] creates the entry with both sums at 0 when the key is first met. This is how a
      // key present in one table alone gets its 0 for the other.
      auto& e = keys[Key{QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1)), batch.value_or(0)}];
      e.batch_id = batch;
      // The builtin stores the sum and returns true when it does not fit 64 bits. The whole check
      // then fails instead of comparing a wrapped figure.
      if (__builtin_add_overflow(e.log, QX_TRY(st.int_at(3)), &e.log)) return AppError::database("integer overflow");
    }
  }
  {
    auto st = QX_TRY(conn.prepare("SELECT variant_id, warehouse_id, batch_id, qty_milli FROM stock_levels"));
    while (QX_TRY(st.step())) {
      const auto batch = QX_TRY(st.opt_int_at(2));
      auto& e = keys[Key{QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1)), batch.value_or(0)}];
      e.batch_id = batch;
      // Assigned, not added: the comparison rests on there being one level row per key.
      e.level = QX_TRY(st.int_at(3));
    }
  }
  std::vector<LevelMismatch> out;
  // An unordered_map has no usable order, so the differences are collected first and sorted
  // afterwards.
  for (const auto& [k, e] : keys)
    if (e.level != e.log) out.push_back({k.variant, k.warehouse, e.batch_id, e.level, e.log});
  // Ordered by variant, warehouse, then batch with the unbatched level first.
  std::sort(out.begin(), out.end(), [](const LevelMismatch& a, const LevelMismatch& b) {
    // has_value compares first, and false sorts before true. For one variant and warehouse the
    // order is therefore no batch, then batch 4, then batch 9.
    return std::tuple(a.variant_id, a.warehouse_id, a.batch_id.has_value(), a.batch_id.value_or(0)) <
           std::tuple(b.variant_id, b.warehouse_id, b.batch_id.has_value(), b.batch_id.value_or(0));
  });
  return out;
}

// Sets a level to a given quantity whether or not its row exists: update first, insert when
// nothing was updated. An existing row keeps its damaged figure.
Status reset_level(Connection& conn, std::int64_t variant_id, std::int64_t warehouse_id,
                   std::optional<std::int64_t> batch_id, std::int64_t qty_milli, std::string_view at) {
  QX_CHECK(conn.execute(
      "UPDATE stock_levels SET qty_milli = ?4, updated_at = ?5\n"
      "WHERE variant_id = ?1 AND warehouse_id = ?2 AND COALESCE(batch_id, 0) = COALESCE(?3, 0)",
      variant_id, warehouse_id, batch_id, qty_milli, at));
  // changes() speaks of the most recent data-changing statement on the connection, so no other
  // write may come between the update and this test.
  if (conn.changes() > 0) return {};
  return insert_level(conn, variant_id, warehouse_id, batch_id, qty_milli, at);
}

// ---- variants, products and warehouses ----

Result<std::optional<TraitsRow>> read_traits(Connection& conn, std::int64_t variant_id) {
  // A product may have no unit, hence the LEFT JOIN and the fallback to not fractional. A deleted
  // variant, or a live variant of a deleted product, gives the same empty answer as an unknown id.
  auto st = QX_TRY(conn.prepare(
      "SELECT p.id, p.unit_id, COALESCE(u.is_fractional, 0), p.has_batches, p.is_serialized, p.kind\n"
      "FROM product_variants v JOIN products p ON p.id = v.product_id LEFT JOIN units u ON u.id = p.unit_id\n"
      "WHERE v.id = ?1 AND v.deleted_at IS NULL AND p.deleted_at IS NULL"));
  st.bind(1, variant_id);
  if (!QX_TRY(st.step())) return std::optional<TraitsRow>{};
  return std::optional<TraitsRow>(TraitsRow{QX_TRY(st.int_at(0)), QX_TRY(st.opt_int_at(1)), QX_TRY(st.flag_at(2)),
                                            QX_TRY(st.flag_at(3)), QX_TRY(st.flag_at(4)), QX_TRY(st.text_at(5))});
}

// Deletion is not checked, so the cost of a deleted variant can still be read. An unknown id is an
// error here, not a cost of 0.
Result<std::int64_t> read_variant_cost(Connection& conn, std::int64_t variant_id) {
  auto v = QX_TRY(conn.query_int("SELECT cost_paisa FROM product_variants WHERE id = ?1", variant_id));
  if (!v) return no_row("product_variants");
  return *v;
}

// The cost is for one whole unit, that is 1000 milli, as the stock value in stock_list shows.
Status set_variant_cost(Connection& conn, std::int64_t variant_id, std::int64_t cost_paisa, std::string_view at) {
  return conn.execute("UPDATE product_variants SET cost_paisa = ?2, updated_at = ?3 WHERE id = ?1", variant_id,
                      cost_paisa, at);
}

// Returns the single log rows in booking order, with quantities signed as stored. Unlike
// source_groups it adds nothing up, so a movement and its later reversal both appear if they share
// the kind.
Result<std::vector<BookedIn>> source_movements_of_kind(Connection& conn, std::string_view source_type,
                                                       std::int64_t source_id, std::string_view kind) {
  auto st = QX_TRY(conn.prepare(
      "SELECT variant_id, qty_milli, unit_cost_paisa FROM inventory_log\n"
      "WHERE source_type = ?1 AND source_id = ?2 AND kind = ?3 ORDER BY id"));
  st.bind_all(source_type, source_id, kind);
  std::vector<BookedIn> out;
  while (QX_TRY(st.step())) out.push_back({QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1)), QX_TRY(st.int_at(2))});
  return out;
}

// Reads the buyback lines of a bill in line order. The quantity is turned round on the way out: a
// line stored with -1000 is handed on as 1000 coming into stock. Lines without a variant have no
// stock to book and are skipped.
Result<std::vector<BookedIn>> bill_bought_back(Connection& conn, std::int64_t invoice_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT variant_id, qty_milli, cost_paisa FROM invoice_items\n"
      "WHERE invoice_id = ?1 AND kind = 'buyback' AND variant_id IS NOT NULL ORDER BY line_no"));
  st.bind(1, invoice_id);
  std::vector<BookedIn> out;
  while (QX_TRY(st.step())) {
    const std::int64_t qty = QX_TRY(st.int_at(1));
    // The lowest 64-bit value has no positive counterpart, so negating it would overflow. It is
    // refused as an invalid quantity before the sign is changed.
    if (qty == std::numeric_limits<std::int64_t>::min()) return AppError::validation("errors.quantity");
    out.push_back({QX_TRY(st.int_at(0)), -qty, QX_TRY(st.int_at(2))});
  }
  return out;
}

// Reads the product's link to its parent product and the pack quantity; either may be null. Here
// only the product's deletion matters, whereas read_traits also rejects a deleted variant.
Result<std::optional<LooseRow>> read_loose_product(Connection& conn, std::int64_t variant_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT p.parent_product_id, p.pack_qty_milli FROM product_variants v JOIN products p ON p.id = v.product_id\n"
      "WHERE v.id = ?1 AND p.deleted_at IS NULL"));
  st.bind(1, variant_id);
  if (!QX_TRY(st.step())) return std::optional<LooseRow>{};
  return std::optional<LooseRow>(LooseRow{QX_TRY(st.opt_int_at(0)), QX_TRY(st.opt_int_at(1))});
}

// Empty when the product has no default variant or that variant is deleted; another variant is not
// offered in its place.
Result<std::optional<std::int64_t>> live_default_variant(Connection& conn, std::int64_t product_id) {
  return conn.query_int(
      "SELECT id FROM product_variants WHERE product_id = ?1 AND is_default = 1 AND deleted_at IS NULL", product_id);
}

// A variant without a barcode gives an empty text, so the caller gets no null to handle. Deleted
// variants and products are still found.
Result<VariantFileData> read_variant_file_data(Connection& conn, std::int64_t variant_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT p.code, v.barcode, p.name, v.cost_paisa FROM product_variants v JOIN products p ON p.id = "
      "v.product_id WHERE v.id = ?1"));
  st.bind(1, variant_id);
  if (!QX_TRY(st.step())) return no_row("product_variants");
  return VariantFileData{QX_TRY(st.text_at(0)), QX_TRY(st.opt_text_at(1)).value_or(""), QX_TRY(st.text_at(2)),
                         QX_TRY(st.int_at(3))};
}

// Finds the stock variant a line of a file means, by code, SKU or barcode. Codes and SKUs match
// without regard to ASCII case, barcodes exactly. An empty result means that no live stock item
// fits.
Result<std::optional<FileLineMatch>> match_file_line(Connection& conn, std::string_view code,
                                                    std::string_view barcode) {
  // The `<> ''` tests keep an empty code or barcode from matching variants whose own field is
  // empty. Several variants can match, so the order decides: a product code match comes before a
  // SKU or barcode match, then the default variant comes first. If the code names one product and
  // the barcode another, the code's product wins.
  auto st = QX_TRY(conn.prepare(
      "SELECT v.id, p.name, u.code FROM product_variants v JOIN products p ON p.id = v.product_id\n"
      "LEFT JOIN units u ON u.id = p.unit_id\n"
      "WHERE p.deleted_at IS NULL AND v.deleted_at IS NULL AND p.kind = 'stock'\n"
      "AND ((?1 <> '' AND (p.code = ?1 COLLATE NOCASE OR v.sku = ?1 COLLATE NOCASE)) OR (?2 <> '' AND v.barcode = "
      "?2))\n"
      "ORDER BY (?1 <> '' AND p.code = ?1 COLLATE NOCASE) DESC, v.is_default DESC LIMIT 1"));
  st.bind_all(code, barcode);
  if (!QX_TRY(st.step())) return std::optional<FileLineMatch>{};
  return std::optional<FileLineMatch>(
      FileLineMatch{QX_TRY(st.int_at(0)), QX_TRY(st.text_at(1)), QX_TRY(st.opt_text_at(2))});
}

// Inactive warehouses count as existing here; active_warehouse_exists is the stricter test.
Result<bool> warehouse_exists(Connection& conn, std::int64_t warehouse_id) {
  auto v = QX_TRY(conn.query_int("SELECT EXISTS(SELECT 1 FROM warehouses WHERE id = ?1)", warehouse_id));
  return v.value_or(0) != 0;
}

Result<bool> active_warehouse_exists(Connection& conn, std::int64_t warehouse_id) {
  auto v = QX_TRY(
      conn.query_int("SELECT EXISTS(SELECT 1 FROM warehouses WHERE id = ?1 AND is_active = 1)", warehouse_id));
  return v.value_or(0) != 0;
}

// ---- batches ----

Result<bool> batch_of_variant(Connection& conn, std::int64_t batch_id, std::int64_t variant_id) {
  // Checks the pair, not just the batch id, so a batch that belongs to another variant is turned
  // down.
  auto v = QX_TRY(conn.query_int("SELECT EXISTS(SELECT 1 FROM batches WHERE id = ?1 AND variant_id = ?2)", batch_id,
                                 variant_id));
  return v.value_or(0) != 0;
}

// Separates two cases: an empty result means the variant has no such batch, while a quantity of 0
// means that the batch exists but has no stock, or no level row, in this warehouse.
Result<std::optional<NamedBatchLevel>> named_batch_level(Connection& conn, std::int64_t batch_id,
                                                         std::int64_t variant_id, std::int64_t warehouse_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT b.expiry_date, COALESCE((SELECT sl.qty_milli FROM stock_levels sl WHERE sl.batch_id = b.id AND "
      "sl.variant_id = b.variant_id AND sl.warehouse_id = ?3), 0)\n"
      "FROM batches b WHERE b.id = ?1 AND b.variant_id = ?2"));
  st.bind_all(batch_id, variant_id, warehouse_id);
  if (!QX_TRY(st.step())) return std::optional<NamedBatchLevel>{};
  return std::optional<NamedBatchLevel>(NamedBatchLevel{QX_TRY(st.opt_text_at(0)), QX_TRY(st.int_at(1))});
}

// The expiry date is part of a batch's identity: one number with two expiry dates makes two
// batches. A missing date is compared as an empty text, so an undated batch is found again by
// passing no date.
Result<std::optional<std::int64_t>> find_batch(Connection& conn, std::int64_t variant_id, const BatchNo& batch_no,
                                               std::optional<std::string_view> expiry_date) {
  return conn.query_int(
      "SELECT id FROM batches WHERE variant_id = ?1 AND batch_no = ?2 AND COALESCE(expiry_date, '') = "
      "COALESCE(?3, '')",
      variant_id, batch_no.text(), expiry_date);
}

// Does not look for an existing batch; find_batch is the lookup to make first. ?7 is used twice,
// so both timestamps of a new batch are equal.
Result<std::int64_t> insert_batch(Connection& conn, std::int64_t variant_id, const BatchNo& batch_no,
                                  std::optional<std::string_view> mfg_date,
                                  std::optional<std::string_view> expiry_date, std::int64_t cost_paisa,
                                  std::string_view at) {
  QX_CHECK(conn.execute(
      "INSERT INTO batches (uuid, variant_id, batch_no, mfg_date, expiry_date, cost_paisa, created_at, updated_at)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)",
      new_ulid(), variant_id, batch_no.text(), mfg_date, expiry_date, cost_paisa, at));
  // Valid just after the insert: another insert on this connection would replace the value.
  return conn.last_insert_rowid();
}

Result<BatchData> read_batch_data(Connection& conn, std::int64_t batch_id) {
  auto st = QX_TRY(conn.prepare("SELECT batch_no, mfg_date, expiry_date FROM batches WHERE id = ?1"));
  st.bind(1, batch_id);
  if (!QX_TRY(st.step())) return no_row("batches");
  return BatchData{QX_TRY(st.text_at(0)), QX_TRY(st.opt_text_at(1)), QX_TRY(st.opt_text_at(2))};
}

// ---- serial numbers ----

namespace {

// Every unit of the key, or only the variant's when `variant_id` is given.
Result<std::vector<SerialWhereabouts>> read_serial_units(Connection& conn, std::optional<std::int64_t> variant_id,
                                                         std::string_view key) {
  // A return that does not restock writes no stock movement, so the damaged
  // unit's last log row is still the sale of the bill it came back from; any
  // later move (brought in again, sent to the supplier, a purchase undone)
  // leaves a newer row.
  auto st = QX_TRY(conn.prepare(
      "SELECT s.id, s.variant_id, s.serial, s.status, w.name, s.warehouse_id,\n"
      "CASE WHEN s.status = 'returned' THEN (\n"
      "SELECT r.return_no FROM return_items ri JOIN returns r ON r.id = ri.return_id\n"
      "WHERE ri.serial_id = s.id AND r.deleted_at IS NULL AND ri.restock = 0\n"
      "AND ri.id = (SELECT MAX(ri2.id) FROM return_items ri2 JOIN returns r2 ON r2.id = ri2.return_id\n"
      "WHERE ri2.serial_id = s.id AND r2.deleted_at IS NULL)\n"
      "AND (SELECT l.source_type = 'invoice' AND l.source_id = r.invoice_id FROM inventory_log l\n"
      "WHERE l.variant_id = s.variant_id AND l.serial_id = s.id ORDER BY l.id DESC LIMIT 1)) END,\n"
      "p.name || CASE WHEN v.option1_value <> '' THEN ' ' || v.option1_value ELSE '' END\n"
      "|| CASE WHEN v.option2_value <> '' THEN ' ' || v.option2_value ELSE '' END,\n"
      "CASE WHEN s.status = 'sold' THEN (SELECT i.invoice_no FROM invoice_items ii JOIN invoices i ON i.id = "
      "ii.invoice_id\n"
      "WHERE ii.id = s.invoice_item_id AND i.deleted_at IS NULL) END,\n"
      "s.status = 'written_off' AND COALESCE((SELECT l.kind = 'damage' FROM inventory_log l\n"
      "WHERE l.variant_id = s.variant_id AND l.serial_id = s.id ORDER BY l.id DESC LIMIT 1), 0)\n"
      "FROM serials s JOIN product_variants v ON v.id = s.variant_id JOIN products p ON p.id = v.product_id\n"
      "LEFT JOIN warehouses w ON w.id = s.warehouse_id\n"
      "WHERE s.serial_key = ?2 AND (?1 IS NULL OR s.variant_id = ?1) ORDER BY s.id"));
  // A null ?1 switches the variant condition off. That is how serial_units searches across
  // variants while serial_whereabouts stays within one.
  st.bind_all(variant_id, key);
  std::vector<SerialWhereabouts> out;
  // Three columns depend on the status. Column 6 is the return number of a 'returned' unit that
  // was not restocked, column 8 the bill number of a 'sold' one, and column 9 is 1 when a
  // 'written_off' unit's last movement was damage. In any other status they are null, null and 0.
  while (QX_TRY(st.step()))
    out.push_back(SerialWhereabouts{QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1)), QX_TRY(st.text_at(2)),
                                    QX_TRY(st.text_at(3)), QX_TRY(st.opt_text_at(4)), QX_TRY(st.opt_int_at(5)),
                                    QX_TRY(st.opt_text_at(6)), QX_TRY(st.text_at(7)), QX_TRY(st.opt_text_at(8)),
                                    QX_TRY(st.int_at(9)) != 0});
  return out;
}

}  // namespace

// Should several units share the key, the one with the lowest id is taken, because the query
// orders by id.
Result<std::optional<SerialWhereabouts>> serial_whereabouts(Connection& conn, std::int64_t variant_id,
                                                            std::string_view key) {
  auto units = QX_TRY(read_serial_units(conn, variant_id, key));
  if (units.empty()) return std::optional<SerialWhereabouts>{};
  return std::optional<SerialWhereabouts>(std::move(units.front()));
}

// The same serial key can exist under several variants, so the answer is a list, and the caller
// chooses.
Result<std::vector<SerialWhereabouts>> serial_units(Connection& conn, std::string_view key) {
  return read_serial_units(conn, std::nullopt, key);
}

// Finds the level whose damaged figure includes this unit. The newest log row of the unit decides:
// if its kind is damage, its variant, warehouse and batch name the level; after any later movement
// the unit no longer counts as damaged there and the result is empty.
Result<std::optional<DamagedLevel>> damaged_level_of_unit(Connection& conn, std::int64_t serial_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT l.kind = 'damage', l.variant_id, l.warehouse_id, l.batch_id\n"
      "FROM serials s JOIN inventory_log l ON l.variant_id = s.variant_id AND l.serial_id = s.id\n"
      "WHERE s.id = ?1 ORDER BY l.id DESC LIMIT 1"));
  st.bind(1, serial_id);
  // The order of the two tests matters: column 0 may be read only after step has delivered a row.
  if (!QX_TRY(st.step()) || QX_TRY(st.int_at(0)) == 0) return std::optional<DamagedLevel>{};
  return std::optional<DamagedLevel>(
      DamagedLevel{QX_TRY(st.int_at(1)), QX_TRY(st.int_at(2)), QX_TRY(st.opt_int_at(3))});
}

// The key is the form serials are compared by, not the text as shown. A unit that is in stock in
// another warehouse is not found.
Result<std::optional<std::int64_t>> find_serial_in_stock(Connection& conn, std::int64_t variant_id,
                                                         std::string_view key, std::int64_t warehouse_id) {
  return conn.query_int(
      "SELECT id FROM serials WHERE variant_id = ?1 AND serial_key = ?2 AND status = 'in_stock' AND warehouse_id = "
      "?3",
      variant_id, key, warehouse_id);
}

// Stores the serial twice: the text for display and the key that the lookups compare. The unit
// starts in stock, without a purchase or a sale attached.
Result<std::int64_t> insert_serial(Connection& conn, std::int64_t variant_id, const Serial& serial,
                                   std::int64_t warehouse_id, std::string_view at) {
  QX_CHECK(conn.execute(
      "INSERT INTO serials (uuid, variant_id, serial, serial_key, warehouse_id, status, created_at, updated_at)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, 'in_stock', ?6, ?6)",
      new_ulid(), variant_id, serial.text(), serial.key(), warehouse_id, at));
  return conn.last_insert_rowid();
}

// Leaves invoice_item_id untouched. An old bill still stops holding the unit, since
// QX_LOT_HOLDS_ITS_UNIT also asks for the status 'sold'.
Status restock_serial(Connection& conn, std::int64_t serial_id, std::int64_t warehouse_id, std::string_view at) {
  return conn.execute("UPDATE serials SET status = 'in_stock', warehouse_id = ?2, updated_at = ?3 WHERE id = ?1",
                      serial_id, warehouse_id, at);
}

// As insert_serial, but with the purchase order line, through which serial_rows later finds the
// order, the supplier and the received date.
Result<std::int64_t> insert_purchased_serial(Connection& conn, std::int64_t variant_id, const Serial& serial,
                                             std::int64_t warehouse_id, std::int64_t po_item_id, std::string_view at) {
  QX_CHECK(conn.execute(
      "INSERT INTO serials (uuid, variant_id, serial, serial_key, warehouse_id, status, purchase_order_item_id, "
      "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 'in_stock', ?6, ?7, ?7)",
      new_ulid(), variant_id, serial.text(), serial.key(), warehouse_id, po_item_id, at));
  return conn.last_insert_rowid();
}

// For a known unit that is bought in again. The new purchase line replaces the old one and the
// link to the earlier sale is cleared, so serial_rows shows the latest purchase and no bill.
Status restock_purchased_serial(Connection& conn, std::int64_t serial_id, std::int64_t warehouse_id,
                                std::int64_t po_item_id, std::string_view at) {
  return conn.execute(
      "UPDATE serials SET status = 'in_stock', warehouse_id = ?2, purchase_order_item_id = ?3, invoice_item_id = NULL, "
      "updated_at = ?4 WHERE id = ?1",
      serial_id, warehouse_id, po_item_id, at);
}

// Changes the status alone. The warehouse and the bill line stay, so unit_sale can still name the
// sale; unit_off_the_books is the variant that clears both.
Status mark_serial_returned(Connection& conn, std::int64_t serial_id, std::string_view at) {
  return conn.execute("UPDATE serials SET status = 'returned', updated_at = ?2 WHERE id = ?1", serial_id, at);
}

// The status does not say why the unit was written off. read_serial_units and
// damaged_level_of_unit learn that from the kind of its newest log row.
Status write_off_serial(Connection& conn, std::int64_t serial_id, std::string_view at) {
  return conn.execute("UPDATE serials SET status = 'written_off', updated_at = ?2 WHERE id = ?1", serial_id, at);
}

// Changes the place and leaves the status as it is, so a unit marked 'transferred' stays so until
// another call changes that.
Status move_serial(Connection& conn, std::int64_t serial_id, std::int64_t warehouse_id, std::string_view at) {
  return conn.execute("UPDATE serials SET warehouse_id = ?2, updated_at = ?3 WHERE id = ?1", serial_id, warehouse_id,
                      at);
}

// The warehouse is not cleared: while in transit, the row still names the warehouse it had before.
Status mark_serial_transferred(Connection& conn, std::int64_t serial_id, std::string_view at) {
  return conn.execute("UPDATE serials SET status = 'transferred', updated_at = ?2 WHERE id = ?1", serial_id, at);
}

// The transfer's log rows remain after its units have moved on, so the status test is what narrows
// the list to those still in transit. IN yields each serial once, even when several log rows name
// it.
Result<std::vector<std::int64_t>> transferred_serials(Connection& conn, std::int64_t transfer_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT id FROM serials WHERE status = 'transferred' AND id IN (SELECT serial_id FROM inventory_log WHERE "
      "source_type = 'transfer' AND source_id = ?1 AND serial_id IS NOT NULL) ORDER BY id"));
  st.bind(1, transfer_id);
  std::vector<std::int64_t> out;
  while (QX_TRY(st.step())) out.push_back(QX_TRY(st.int_at(0)));
  return out;
}

// Puts the units that transferred_serials lists back in stock, in the warehouse their row still
// names. Afterwards they no longer match the status test, so a caller that needs their ids must
// read them before this call.
Status release_transferred_serials(Connection& conn, std::int64_t transfer_id, std::string_view at) {
  return conn.execute(
      "UPDATE serials SET status = 'in_stock', updated_at = ?2 WHERE status = 'transferred' AND id IN "
      "(SELECT serial_id FROM inventory_log WHERE source_type = 'transfer' AND source_id = ?1 AND serial_id IS NOT "
      "NULL)",
      transfer_id, at);
}

// Ends the sale of a unit and places it in a warehouse in one step. The status comes from the
// caller and is written unchecked.
Status take_back_serial(Connection& conn, std::int64_t serial_id, std::string_view status, std::int64_t warehouse_id,
                        std::string_view at) {
  return conn.execute(
      "UPDATE serials SET status = ?2, invoice_item_id = NULL, warehouse_id = ?3, updated_at = ?4 WHERE id = ?1",
      serial_id, status, warehouse_id, at);
}

// The serials the lots of invoice ?1 still hold.
#define QX_INVOICE_HELD_SERIALS                                                                              \
  "SELECT DISTINCT s.id FROM invoice_item_lots l JOIN invoice_items it ON it.id = l.invoice_item_id JOIN " \
  "serials s ON s.id = l.serial_id WHERE it.invoice_id = ?1 AND " QX_LOT_HOLDS_ITS_UNIT

// Lists the units the bill can still give back. The condition is shared with
// release_invoice_serials so that both see the same units; the list must be read before the
// release, which empties it. DISTINCT covers a serial named by more than one lot.
Result<std::vector<std::int64_t>> invoice_held_serials(Connection& conn, std::int64_t invoice_id) {
  auto st = QX_TRY(conn.prepare(QX_INVOICE_HELD_SERIALS " ORDER BY s.id"));
  st.bind(1, invoice_id);
  std::vector<std::int64_t> out;
  while (QX_TRY(st.step())) out.push_back(QX_TRY(st.int_at(0)));
  return out;
}

// The opposite question: lots not fully returned, say 1000 sold and 0 returned, whose unit the
// bill no longer holds. The `IS` in the macro yields 0 instead of NULL for a missing link, so NOT
// also catches a unit marked sold whose link was cut.
Result<std::vector<UnitOffBill>> units_off_bill(Connection& conn, std::int64_t invoice_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT s.id, s.serial, it.description FROM invoice_item_lots l JOIN invoice_items it ON it.id = "
      "l.invoice_item_id JOIN serials s ON s.id = l.serial_id WHERE it.invoice_id = ?1 AND l.qty_milli > "
      "l.returned_milli AND NOT " QX_LOT_HOLDS_ITS_UNIT " "
      "ORDER BY it.line_no, l.id"));
  st.bind(1, invoice_id);
  std::vector<UnitOffBill> out;
  while (QX_TRY(st.step()))
    out.push_back(UnitOffBill{QX_TRY(st.int_at(0)), QX_TRY(st.text_at(1)), QX_TRY(st.text_at(2))});
  return out;
}

// Touches just the units the bill still holds. One that was bought back or sold on another bill
// since then keeps its present state. The warehouse is not set, so a unit returns to the one it
// was sold from.
Status release_invoice_serials(Connection& conn, std::int64_t invoice_id, std::string_view at) {
  return conn.execute(
      "UPDATE serials SET status = 'in_stock', invoice_item_id = NULL, updated_at = ?2 WHERE id IN "
      "(" QX_INVOICE_HELD_SERIALS ")",
      invoice_id, at);
}
#undef QX_INVOICE_HELD_SERIALS

// Follows the unit's present bill line, so a unit whose link was cleared gives an empty result.
// The customer's name comes first, then the walk-in name; an empty walk-in name becomes null.
Result<std::optional<UnitSale>> unit_sale(Connection& conn, std::int64_t serial_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT i.id, i.invoice_no, COALESCE(c.name, NULLIF(i.walkin_name, '')) FROM serials s\n"
      "JOIN invoice_items it ON it.id = s.invoice_item_id JOIN invoices i ON i.id = it.invoice_id\n"
      "LEFT JOIN customers c ON c.id = i.customer_id WHERE s.id = ?1"));
  st.bind(1, serial_id);
  if (!QX_TRY(st.step())) return std::optional<UnitSale>{};
  return std::optional<UnitSale>(UnitSale{QX_TRY(st.int_at(0)), QX_TRY(st.text_at(1)), QX_TRY(st.opt_text_at(2))});
}

// Finds a unit through the buyback lines of the bill and reports the warehouse it is in now. Its
// present status is not looked at, so the caller must not take the result as proof that the unit
// is still in stock.
Result<std::optional<BoughtBackUnit>> bought_back_unit(Connection& conn, std::int64_t invoice_id,
                                                       std::string_view key) {
  auto st = QX_TRY(conn.prepare(
      "SELECT s.id, s.warehouse_id FROM invoice_item_lots l JOIN invoice_items it ON it.id = l.invoice_item_id\n"
      "JOIN serials s ON s.id = l.serial_id\n"
      "WHERE it.invoice_id = ?1 AND it.kind = 'buyback' AND s.serial_key = ?2 LIMIT 1"));
  st.bind_all(invoice_id, key);
  if (!QX_TRY(st.step())) return std::optional<BoughtBackUnit>{};
  return std::optional<BoughtBackUnit>(BoughtBackUnit{QX_TRY(st.int_at(0)), QX_TRY(st.opt_int_at(1))});
}

// Removes the link to the bill line but keeps the status. A unit that was 'sold' stays 'sold', yet
// no lot holds it any more.
Status cut_unit_from_sale(Connection& conn, std::int64_t serial_id, std::string_view at) {
  return conn.execute("UPDATE serials SET invoice_item_id = NULL, updated_at = ?2 WHERE id = ?1", serial_id, at);
}

// Wider than release_invoice_serials: it cuts every serial linked to the bill's lines, whatever
// its status, and does not restock it. If both are needed, the release has to run first, because
// it finds its units through these same links.
Status cut_serial_links(Connection& conn, std::int64_t invoice_id, std::string_view at) {
  return conn.execute(
      "UPDATE serials SET invoice_item_id = NULL, updated_at = ?2 WHERE invoice_item_id IN "
      "(SELECT id FROM invoice_items WHERE invoice_id = ?1)",
      invoice_id, at);
}

// Overwrites status, warehouse, bill line and purchase line together. A null argument clears its
// column and does not mean "leave as is", so the caller must supply the complete state to restore.
Status put_unit_back(Connection& conn, std::int64_t serial_id, std::string_view status,
                     std::optional<std::int64_t> warehouse_id, std::optional<std::int64_t> invoice_item_id,
                     std::optional<std::int64_t> purchase_order_item_id, std::string_view at) {
  return conn.execute(
      "UPDATE serials SET status = ?2, warehouse_id = ?3, invoice_item_id = ?4, purchase_order_item_id = ?5, "
      "updated_at = ?6 WHERE id = ?1",
      serial_id, status, warehouse_id, invoice_item_id, purchase_order_item_id, at);
}

// Leaves the unit with no warehouse and no sale, while its purchase line and its log rows keep its
// history.
Status unit_off_the_books(Connection& conn, std::int64_t serial_id, std::string_view at) {
  return conn.execute(
      "UPDATE serials SET status = 'returned', warehouse_id = NULL, invoice_item_id = NULL, updated_at = ?2 "
      "WHERE id = ?1",
      serial_id, at);
}

// Status and bill line are set together because QX_LOT_HOLDS_ITS_UNIT tests both. warehouse_id
// stays, which lets release_invoice_serials put the unit back where it was.
Status mark_serial_sold(Connection& conn, std::int64_t serial_id, std::int64_t invoice_item_id, std::string_view at) {
  return conn.execute("UPDATE serials SET status = 'sold', invoice_item_id = ?2, updated_at = ?3 WHERE id = ?1",
                      serial_id, invoice_item_id, at);
}

Result<std::string> read_serial_text(Connection& conn, std::int64_t serial_id) {
  auto v = QX_TRY(conn.query_text("SELECT serial FROM serials WHERE id = ?1", serial_id));
  if (!v) return no_row("serials");
  return *v;
}

// Stops at the 500 lowest ids, so the length of the list is not a count of the units in stock.
Result<std::vector<std::string>> serials_in_stock(Connection& conn, std::int64_t variant_id,
                                                  std::int64_t warehouse_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT serial FROM serials WHERE variant_id = ?1 AND warehouse_id = ?2 AND status = 'in_stock' ORDER BY id "
      "LIMIT 500"));
  st.bind_all(variant_id, warehouse_id);
  std::vector<std::string> out;
  while (QX_TRY(st.step())) out.push_back(QX_TRY(st.text_at(0)));
  return out;
}

// ---- the views ----

Result<wire::Page<StockRow>> stock_list(Connection& conn, const StockListQuery& query, CostView cost_seen) {
  // The answer is that of one derived table summing the levels of every
  // variant, filtered and sorted; these statements give the same rows and
  // total without it, summing levels only where a condition or a shown row
  // needs them.
  // - No search of three or more characters: the page walks the products in
  //   name order (idx_products_name_nocase) and stops at its last row; the
  //   total is the kept count of listed variants (stock_variant_count) when
  //   nothing narrows the list, else a count of the same join.
  // - A search of three or more characters takes its candidate products from
  //   the name index (products_fts: every name a LIKE of the text finds, and
  //   more) and the code, barcode and SKU indexes, checks each candidate with
  //   the full condition once, and takes the page and the total from those
  //   matches in one statement.
  //
  // Parameters are numbered in the order they are added; the statement text
  // holds only fixed fragments and their numbers.
  int next = 0;
  std::string warehouse_cond;
  // The number is taken once and the fragment is repeated inside both sums below. Because
  // parameters are numbered, ?1 may stand in the text many times and still be bound once.
  if (query.warehouse_id) warehouse_cond = " AND sl.warehouse_id = ?" + std::to_string(++next);
  // A subquery per variant, not a join: a variant with several levels stays one row, and one
  // without a level is listed with 0.
  const std::string qty =
      "COALESCE((SELECT SUM(sl.qty_milli) FROM stock_levels sl WHERE sl.variant_id = v.id" + warehouse_cond + "), 0)";
  const std::string damaged =
      "COALESCE((SELECT SUM(sl.damaged_milli) FROM stock_levels sl WHERE sl.variant_id = v.id" + warehouse_cond +
      "), 0)";
  std::string where = "p.deleted_at IS NULL AND v.deleted_at IS NULL AND p.kind = 'stock'";
  std::string pattern;
  std::optional<std::string> phrase;
  std::string cand;
  if (!query.q.empty()) {
    pattern = make_like_pattern(query.q);
    // The first number is for the LIKE pattern, the second for the text as typed, which codes,
    // barcodes and SKUs must equal. With a warehouse and a long search the numbering is: warehouse
    // 1, pattern 2, text 3, phrase 4; without a warehouse each is one lower.
    const std::string a = std::to_string(++next), b = std::to_string(++next);
    where += " AND (p.name LIKE ?" + a + " ESCAPE '\\' OR p.name_2 LIKE ?" + a + " ESCAPE '\\' OR p.code = ?" + b +
             " COLLATE NOCASE OR v.barcode = ?" + b + " OR v.sku = ?" + b + " COLLATE NOCASE)";
    // No phrase means the text is too short for the name index. cand then stays empty, and that
    // emptiness is what selects the walk in name order further down.
    phrase = build_fts_phrase(query.q);
    if (phrase) {
      // The barcode and SKU indexes cover non-empty values only; the text is
      // never empty here, so the extra terms change no result.
      cand = "cand(pid) AS (SELECT rowid FROM products_fts WHERE products_fts MATCH ?" + std::to_string(++next) +
             " UNION SELECT id FROM products WHERE code = ?" + b +
             " COLLATE NOCASE UNION SELECT product_id FROM product_variants WHERE barcode = ?" + b +
             " AND barcode <> '' UNION SELECT product_id FROM product_variants WHERE sku = ?" + b +
             " COLLATE NOCASE AND sku <> '')";
    }
  }
  // A reorder point of 0 means that none is set, so such products are never low. The limit itself
  // counts as low: 5000 in stock at a reorder point of 5000 is listed. With a warehouse chosen,
  // that warehouse's stock alone is compared.
  if (query.low_stock) where += " AND p.reorder_point_milli > 0 AND " + qty + " <= p.reorder_point_milli";
  if (query.negative) where += " AND " + qty + " < 0";
  const std::string head = cand.empty() ? "" : "WITH " + cand + " ";
  // In SQLite, CROSS JOIN fixes the loop order: the left table is the outer loop. Here that means
  // candidates or products first, then their variants, which the planner could otherwise turn
  // round. The count and the search share this text and so use the same conditions.
  const std::string matches = (cand.empty() ? " FROM products p" : " FROM cand CROSS JOIN products p ON p.id = cand.pid") +
                              std::string(" CROSS JOIN product_variants v ON v.product_id = p.id WHERE ") + where;
  // The order of these columns is the order of the read indexes below, 0 to 15; the search
  // statement adds its total as column 16. An empty SKU falls back to the product code.
  const std::string columns =
      "SELECT v.id, p.id, p.name, p.name_2, COALESCE(NULLIF(v.sku, ''), p.code), u.code, COALESCE(u.is_fractional, "
      "0), " +
      qty + ", " + damaged +
      ", v.cost_paisa, v.retail_price_paisa, p.reorder_point_milli, p.has_batches, p.is_serialized, CASE WHEN "
      "p.pack_qty_milli IS NOT NULL THEN pp.name END, p.pack_qty_milli";
  // Needed for shown columns alone. These LEFT JOINs by id neither drop nor add rows, so the
  // counts do without them.
  const std::string extra_joins =
      " LEFT JOIN units u ON u.id = p.unit_id LEFT JOIN products pp ON pp.id = p.parent_product_id";
  // Must bind in exactly the order in which the numbers were handed out above: warehouse, pattern,
  // text, phrase. A new condition with a parameter needs a change in both places.
  auto bind_filter = [&](Stmt& st) {
    int i = 0;
    if (query.warehouse_id) st.bind(++i, *query.warehouse_id);
    if (!query.q.empty()) {
      st.bind(++i, pattern);
      st.bind(++i, query.q);
      if (phrase) st.bind(++i, *phrase);
    }
  };
  auto count_matches = [&]() -> Result<std::int64_t> {
    // A chosen warehouse does not rule out the kept count: it changes the quantities shown, not
    // which variants are listed.
    if (query.q.empty() && !query.low_stock && !query.negative)
      return QX_TRY(conn.query_int("SELECT n FROM stock_variant_count WHERE id = 1")).value_or(0);
    auto st = QX_TRY(conn.prepare(head + "SELECT COUNT(*)" + matches));
    // The count may lack the warehouse parameter, for example in a search without a stock
    // condition. Its number is then a gap below the pattern's, which SQLite allows, so the same
    // binding serves both statements.
    bind_filter(st);
    if (!QX_TRY(st.step())) return AppError::database("no count row");
    return QX_TRY(st.int_at(0));
  };

  wire::Page<StockRow> page;
  // Limit and offset take the two numbers after the filter's: 5 and 6 when the filter used four.
  // The count does not contain them, which is why bind_filter leaves them out.
  const std::string m = std::to_string(next + 1), o = std::to_string(next + 2);
  std::string sql;
  if (cand.empty()) {
    // On this route the total needs its own statement, since the walk stops at the last row of the
    // page and does not see the remaining matches.
    page.total = QX_TRY(count_matches());
    sql = columns + " FROM products p CROSS JOIN product_variants v ON v.product_id = p.id" + extra_joins + " WHERE " +
          where + " ORDER BY p.name COLLATE NOCASE, v.id LIMIT ?" + m + " OFFSET ?" + o;
  } else {
    // The matches are gathered once; the page is their best rows by a bounded
    // sort and the total one pass over them (column 16).
    sql = head.substr(0, head.size() - 1) + ", matched(vid, name) AS MATERIALIZED (SELECT v.id, p.name" + matches +
          "), shown(vid) AS (SELECT vid FROM matched ORDER BY name COLLATE NOCASE, vid LIMIT ?" + m + " OFFSET ?" + o +
          ") " + columns +
          ", (SELECT COUNT(*) FROM matched) FROM shown CROSS JOIN product_variants v ON v.id = shown.vid JOIN "
          "products p ON p.id = v.product_id" +
          extra_joins + " ORDER BY p.name COLLATE NOCASE, v.id";
  }
  // From here on both routes are alike, because each statement puts the same columns in the same
  // places and uses the same numbers for its filter, limit and offset.
  auto st = QX_TRY(conn.prepare(sql));
  bind_filter(st);
  st.bind(next + 1, query.limit);
  st.bind(next + 2, query.offset);
  while (QX_TRY(st.step())) {
    StockRow r;
    r.variantId = QX_TRY(st.int_at(0));
    r.productId = QX_TRY(st.int_at(1));
    r.name = QX_TRY(st.text_at(2));
    r.name2 = QX_TRY(st.text_at(3));
    r.code = QX_TRY(st.text_at(4));
    r.unitCode = QX_TRY(st.opt_text_at(5));
    r.isFractional = QX_TRY(st.flag_at(6));
    r.qtyMilli = QX_TRY(st.int_at(7));
    r.damagedMilli = QX_TRY(st.int_at(8));
    const std::int64_t cost = QX_TRY(st.int_at(9));
    r.retailPricePaisa = QX_TRY(st.int_at(10));
    r.reorderPointMilli = QX_TRY(st.int_at(11));
    r.hasBatches = QX_TRY(st.flag_at(12));
    r.isSerialized = QX_TRY(st.flag_at(13));
    r.opensFrom = QX_TRY(st.opt_text_at(14));
    r.packQtyMilli = QX_TRY(st.opt_int_at(15));
    // Without the right to see costs, both the cost and the stock value stay unset; the value has
    // to be held back too, as dividing it by the quantity would reveal the cost.
    if (cost_seen.shown()) {
      // Quantities are in thousandths, hence the division by 1000: 2500 milli at a cost of 400
      // gives a value of 1000. Stock at or below zero is worth 0, not a negative amount.
      r.costPaisa = cost;
      // Exact in 128 bits; none where it does not fit 64 bits (a level near
      // its range at a cost near the money limit, or one an older version
      // left beyond the range): that row goes without its value, the list
      // answers.
      r.valuePaisa = r.qtyMilli > 0 ? mul_div_half_up(r.qtyMilli, cost, 1000) : std::optional<std::int64_t>(0);
    }
    // Each row of the search carries the same total, so reading it again does no harm.
    if (!cand.empty()) page.total = QX_TRY(st.int_at(16));
    page.rows.push_back(std::move(r));
  }
  // An empty page of a search (no match, or an offset past the end) carries
  // no total.
  if (!cand.empty() && page.rows.empty()) page.total = QX_TRY(count_matches());
  return page;
}

// Returns one page of a variant's movements, newest first, with the total for the pager. The
// warehouse condition stands in both statements and must stay the same in both, or the total would
// not fit the pages.
Result<wire::Page<LogRow>> log_page(Connection& conn, std::int64_t variant_id, std::optional<std::int64_t> warehouse_id,
                                    std::int64_t limit, std::int64_t offset, CostView cost_seen) {
  wire::Page<LogRow> page;
  auto count = QX_TRY(conn.query_int(
      "SELECT COUNT(*) FROM inventory_log WHERE variant_id = ?1 AND (?2 IS NULL OR warehouse_id = ?2)", variant_id,
      warehouse_id));
  page.total = count.value_or(0);
  // source_id points into a different table for each source type, so the CASE picks the table that
  // holds the document number. A type not listed, or a document that is not found, gives null, and
  // the row still shows its type and id.
  auto st = QX_TRY(conn.prepare(
      "SELECT l.id, l.at, l.business_date, w.name, l.kind, l.qty_milli, l.balance_after_milli, l.unit_cost_paisa,\n"
      "b.batch_no, s.serial,\n"
      "CASE l.source_type\n"
      "WHEN 'invoice' THEN (SELECT invoice_no FROM invoices WHERE id = l.source_id)\n"
      "WHEN 'purchase' THEN (SELECT po_no FROM purchase_orders WHERE id = l.source_id)\n"
      "WHEN 'transfer' THEN (SELECT transfer_no FROM stock_transfers WHERE id = l.source_id)\n"
      "WHEN 'return' THEN (SELECT return_no FROM returns WHERE id = l.source_id)\n"
      "WHEN 'supplier_return' THEN (SELECT return_no FROM supplier_returns WHERE id = l.source_id)\n"
      "END,\n"
      "l.source_type, l.source_id, l.reason, u.name\n"
      "FROM inventory_log l JOIN warehouses w ON w.id = l.warehouse_id LEFT JOIN batches b ON b.id = l.batch_id\n"
      "LEFT JOIN serials s ON s.id = l.serial_id LEFT JOIN users u ON u.id = l.user_id\n"
      "WHERE l.variant_id = ?1 AND (?2 IS NULL OR l.warehouse_id = ?2) ORDER BY l.id DESC LIMIT ?3 OFFSET ?4"));
  st.bind_all(variant_id, warehouse_id, limit, offset);
  while (QX_TRY(st.step())) {
    // The cost goes through cost_seen.show, so the caller's view decides whether it appears.
    page.rows.push_back(LogRow{QX_TRY(st.int_at(0)), QX_TRY(st.text_at(1)), QX_TRY(st.text_at(2)),
                               QX_TRY(st.text_at(3)), QX_TRY(st.text_at(4)), QX_TRY(st.int_at(5)), QX_TRY(st.int_at(6)),
                               cost_seen.show(QX_TRY(st.int_at(7))), QX_TRY(st.opt_text_at(8)), QX_TRY(st.opt_text_at(9)),
                               QX_TRY(st.opt_text_at(10)), QX_TRY(st.text_at(11)), QX_TRY(st.opt_int_at(12)),
                               QX_TRY(st.text_at(13)), QX_TRY(st.opt_text_at(14))});
  }
  return page;
}

// Gives one row per batch and warehouse. below_zero swaps the positive levels for the negative
// ones; levels at 0 appear in neither case and are left to zero_batch_rows. limit_date is
// inclusive, and giving one drops undated batches, because a comparison with NULL is not true.
Result<std::vector<BatchRow>> batch_rows(Connection& conn, std::optional<std::int64_t> variant_id,
                                         std::optional<std::string_view> limit_date,
                                         std::optional<std::int64_t> warehouse_id, std::string_view today,
                                         CostView cost_seen, bool below_zero) {
  // The last sort keys only make the order stable where expiry and name tie.
  static const std::string sql =
      "SELECT b.id, b.variant_id, p.name, COALESCE(NULLIF(v.sku, ''), p.code), b.batch_no, b.mfg_date, "
      "b.expiry_date, sl.warehouse_id, w.name, sl.qty_milli, b.cost_paisa,\n" +
      expired_batch("?4") + ", u.code, sl.damaged_milli\n"
      "FROM stock_levels sl JOIN batches b ON b.id = sl.batch_id JOIN product_variants v ON v.id = b.variant_id\n"
      "JOIN products p ON p.id = v.product_id JOIN warehouses w ON w.id = sl.warehouse_id\n"
      "LEFT JOIN units u ON u.id = p.unit_id\n"
      "WHERE (CASE WHEN ?5 THEN sl.qty_milli < 0 ELSE sl.qty_milli > 0 END) AND (?1 IS NULL OR b.variant_id = ?1) AND (?2 IS NULL OR b.expiry_date <= ?2) AND (?3 "
      "IS NULL OR sl.warehouse_id = ?3) AND p.deleted_at IS NULL AND v.deleted_at IS NULL\n"
      "ORDER BY b.expiry_date IS NULL, b.expiry_date, p.name, b.id, sl.warehouse_id";
  auto st = QX_TRY(conn.prepare(sql));
  // today, bound as ?4, sets the expired mark and filters nothing: an expired batch with stock is
  // still listed.
  st.bind_all(variant_id, limit_date, warehouse_id, today, below_zero);
  std::vector<BatchRow> out;
  while (QX_TRY(st.step())) {
    out.push_back(BatchRow{QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1)), QX_TRY(st.text_at(2)), QX_TRY(st.text_at(3)),
                           QX_TRY(st.text_at(4)), QX_TRY(st.opt_text_at(5)), QX_TRY(st.opt_text_at(6)),
                           QX_TRY(st.int_at(7)), QX_TRY(st.text_at(8)), QX_TRY(st.int_at(9)),
                           cost_seen.show(QX_TRY(st.int_at(10))),
                           QX_TRY(st.flag_at(11)), QX_TRY(st.opt_text_at(12)), QX_TRY(st.int_at(13))});
  }
  return out;
}

// Starts from the batches instead of the levels, so that a batch that has no level row in the
// warehouse is listed along with one whose level is 0. An unknown warehouse id gives an empty
// list, as the join to warehouses then finds nothing.
Result<std::vector<BatchRow>> zero_batch_rows(Connection& conn, std::int64_t variant_id, std::int64_t warehouse_id,
                                              std::string_view today, CostView cost_seen) {
  static const std::string sql =
      "SELECT b.id, b.variant_id, p.name, COALESCE(NULLIF(v.sku, ''), p.code), b.batch_no, b.mfg_date, "
      "b.expiry_date, w.id, w.name, b.cost_paisa,\n" +
      expired_batch("?3") + ", u.code, COALESCE(sl.damaged_milli, 0)\n"
      "FROM batches b JOIN product_variants v ON v.id = b.variant_id JOIN products p ON p.id = v.product_id\n"
      "JOIN warehouses w ON w.id = ?2 LEFT JOIN units u ON u.id = p.unit_id\n"
      "LEFT JOIN stock_levels sl ON sl.variant_id = b.variant_id AND sl.warehouse_id = w.id AND sl.batch_id = b.id\n"
      "WHERE b.variant_id = ?1 AND COALESCE(sl.qty_milli, 0) = 0 AND p.deleted_at IS NULL AND v.deleted_at IS NULL\n"
      "ORDER BY b.expiry_date IS NULL, b.expiry_date, b.id";
  auto st = QX_TRY(conn.prepare(sql));
  st.bind_all(variant_id, warehouse_id, today);
  std::vector<BatchRow> out;
  while (QX_TRY(st.step())) {
    // The query selects no quantity, since its condition admits nothing but 0; the constant fills
    // that place. The columns after it therefore sit one index lower than in batch_rows.
    out.push_back(BatchRow{QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1)), QX_TRY(st.text_at(2)), QX_TRY(st.text_at(3)),
                           QX_TRY(st.text_at(4)), QX_TRY(st.opt_text_at(5)), QX_TRY(st.opt_text_at(6)),
                           QX_TRY(st.int_at(7)), QX_TRY(st.text_at(8)), 0, cost_seen.show(QX_TRY(st.int_at(9))),
                           QX_TRY(st.flag_at(10)), QX_TRY(st.opt_text_at(11)), QX_TRY(st.int_at(12))});
  }
  return out;
}

// Quantity and damaged part summed over the levels of one warehouse, batched and unbatched
// together; read_stock_level gives the same pair for a single level.
Result<std::pair<std::int64_t, std::int64_t>> warehouse_stock(Connection& conn, std::int64_t variant_id,
                                                              std::int64_t warehouse_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT COALESCE(SUM(qty_milli), 0), COALESCE(SUM(damaged_milli), 0) FROM stock_levels "
      "WHERE variant_id = ?1 AND warehouse_id = ?2"));
  st.bind_all(variant_id, warehouse_id);
  if (!QX_TRY(st.step())) return std::pair<std::int64_t, std::int64_t>{0, 0};
  return std::pair<std::int64_t, std::int64_t>{QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1))};
}

// Finds serials that contain the key and shows where each came from and went. Purchase, supplier,
// bill and customer are all LEFT JOINs, so a unit that was never bought on an order or is not
// linked to a sale still appears, with those fields null.
Result<std::vector<SerialRow>> serial_rows(Connection& conn, std::string_view key) {
  auto st = QX_TRY(conn.prepare(
      "SELECT s.id, s.serial, s.variant_id, p.name, s.status, w.name, po.po_no, sup.company_name, po.received_date,\n"
      "inv.id, inv.invoice_no, inv.business_date, c.name, p.warranty_months\n"
      "FROM serials s JOIN product_variants v ON v.id = s.variant_id JOIN products p ON p.id = v.product_id\n"
      "LEFT JOIN warehouses w ON w.id = s.warehouse_id\n"
      "LEFT JOIN purchase_order_items poi ON poi.id = s.purchase_order_item_id\n"
      "LEFT JOIN purchase_orders po ON po.id = poi.po_id LEFT JOIN suppliers sup ON sup.id = po.supplier_id\n"
      "LEFT JOIN invoice_items ii ON ii.id = s.invoice_item_id LEFT JOIN invoices inv ON inv.id = ii.invoice_id\n"
      "LEFT JOIN customers c ON c.id = inv.customer_id\n"
      "WHERE s.serial_key LIKE ?1 ORDER BY s.serial_key = ?2 DESC, s.id DESC LIMIT 50"));
  // ?1 is the key between wildcards, ?2 the bare key for the sort. An exact match comes first and
  // the rest follow newest first. Sorting happens before the limit, so an exact match is not lost
  // among more than 50 partial ones.
  st.bind_all("%" + std::string(key) + "%", key);
  std::vector<SerialRow> out;
  while (QX_TRY(st.step())) {
    out.push_back(SerialRow{QX_TRY(st.int_at(0)), QX_TRY(st.text_at(1)), QX_TRY(st.int_at(2)), QX_TRY(st.text_at(3)),
                            QX_TRY(st.text_at(4)), QX_TRY(st.opt_text_at(5)), QX_TRY(st.opt_text_at(6)),
                            QX_TRY(st.opt_text_at(7)), QX_TRY(st.opt_text_at(8)), QX_TRY(st.opt_int_at(9)),
                            QX_TRY(st.opt_text_at(10)), QX_TRY(st.opt_text_at(11)), QX_TRY(st.opt_text_at(12)),
                            QX_TRY(st.int_at(13))});
  }
  return out;
}

// Lists active stock items at or below their reorder point, counting stock in all warehouses
// together: 3000 in one and 2000 in another meet a reorder point of 5000. Without a supplier id
// all items qualify; with one, those that prefer another supplier or none drop out. Items without
// a supplier come last.
Result<std::vector<ReorderCandidate>> reorder_candidates(Connection& conn, std::optional<std::int64_t> supplier_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT v.id, p.id, p.name, COALESCE(NULLIF(v.sku, ''), p.code), u.code,\n"
      "COALESCE((SELECT SUM(qty_milli) FROM stock_levels sl WHERE sl.variant_id = v.id), 0) AS stock,\n"
      "p.reorder_point_milli, v.cost_paisa, p.preferred_supplier_id, s.company_name, COALESCE(u.is_fractional, 0)\n"
      "FROM product_variants v JOIN products p ON p.id = v.product_id LEFT JOIN units u ON u.id = p.unit_id\n"
      "LEFT JOIN suppliers s ON s.id = p.preferred_supplier_id\n"
      "WHERE p.kind = 'stock' AND p.is_active = 1 AND p.deleted_at IS NULL AND v.deleted_at IS NULL AND v.is_active = "
      "1\n"
      "AND p.reorder_point_milli > 0 AND stock <= p.reorder_point_milli AND (?1 IS NULL OR p.preferred_supplier_id = "
      "?1)\n"
      "ORDER BY s.company_name IS NULL, s.company_name, p.name"));
  st.bind(1, supplier_id);
  std::vector<ReorderCandidate> out;
  while (QX_TRY(st.step())) {
    ReorderCandidate c;
    c.row.variantId = QX_TRY(st.int_at(0));
    c.row.productId = QX_TRY(st.int_at(1));
    c.row.name = QX_TRY(st.text_at(2));
    c.row.code = QX_TRY(st.text_at(3));
    c.row.unitCode = QX_TRY(st.opt_text_at(4));
    c.row.stockMilli = QX_TRY(st.int_at(5));
    c.row.reorderPointMilli = QX_TRY(st.int_at(6));
    c.row.costPaisa = QX_TRY(st.int_at(7));
    c.row.supplierId = QX_TRY(st.opt_int_at(8));
    c.row.supplier = QX_TRY(st.opt_text_at(9));
    // Kept beside the row, not inside it, so whoever turns the candidate into an order quantity
    // can tell whether the unit may be split.
    c.is_fractional = QX_TRY(st.flag_at(10));
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace qalix::db::stock
