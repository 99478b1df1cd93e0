// The shared checks of the crash tests (crash_checks.h).
#include "crash_checks.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "core/wire.h"
#include "db/repo/cashbook/cashbook.h"
#include "db/repo/ledger.h"
#include "db/repo/supplier_payments.h"
#include "services/audit.h"
#include "services/backup.h"
#include "services/cashbook.h"
#include "services/stock.h"
#include "shop/shop_builder.h"

namespace qalix::test::crash {
namespace {

namespace fs = std::filesystem;

std::int64_t count(db::Connection& c, const std::string& sql) { return c.query_int(sql).value().value_or(-1); }

// Checks `sql` counts no row, naming what it found.
void expect_none(db::Connection& c, const char* what, const std::string& sql) {
  EXPECT_EQ(count(c, sql), 0) << what << ": " << sql;
}

// Every order has its lines; what its receipts brought is what the stock
// log holds for it; its status and payments agree with its lines; each has
// the audit entry of its creation, and each received one that of a receipt.
void check_purchase_orders(db::Connection& c) {
  expect_none(c, "order received beyond what it ordered",
              "SELECT COUNT(*) FROM purchase_order_items WHERE qty_received_milli < 0 OR qty_received_milli > "
              "qty_ordered_milli");
  expect_none(c, "receipts unlike the stock log",
              "SELECT COUNT(*) FROM purchase_orders p WHERE (SELECT COALESCE(SUM(qty_milli), 0) FROM inventory_log "
              "WHERE source_type = 'purchase' AND source_id = p.id) <> CASE WHEN deleted_at IS NOT NULL THEN 0 ELSE "
              "(SELECT COALESCE(SUM(qty_received_milli * unit_factor_milli / 1000), 0) FROM purchase_order_items WHERE "
              "po_id = p.id) END");
  expect_none(c, "order status unlike its lines",
              "SELECT COUNT(*) FROM purchase_orders p WHERE (status IN ('draft', 'ordered', 'cancelled') AND EXISTS "
              "(SELECT 1 FROM purchase_order_items WHERE po_id = p.id AND qty_received_milli > 0)) OR (status = "
              "'partial' AND NOT (EXISTS (SELECT 1 FROM purchase_order_items WHERE po_id = p.id AND "
              "qty_received_milli > 0) AND EXISTS (SELECT 1 FROM purchase_order_items WHERE po_id = p.id AND "
              "qty_received_milli < qty_ordered_milli))) OR (status IN ('partial', 'received') AND received_date IS "
              "NULL)");
  expect_none(c, "order paid unlike its payments",
              "SELECT COUNT(*) FROM purchase_orders p WHERE supplier_id IS NOT NULL AND deleted_at IS NULL AND "
              "paid_paisa <> (SELECT COALESCE(SUM(amount_paisa), 0) FROM supplier_payments WHERE po_id = p.id AND "
              "deleted_at IS NULL)");
  EXPECT_EQ(count(c, "SELECT COUNT(DISTINCT CAST(entity_id AS INTEGER)) FROM audit_log WHERE entity = "
                     "'purchase_order' AND action IN ('stock_in', 'save')"),
            count(c, "SELECT COUNT(*) FROM purchase_orders"));
  expect_none(c, "received order without its receipt's audit entry",
              "SELECT COUNT(*) FROM purchase_orders p WHERE EXISTS (SELECT 1 FROM purchase_order_items WHERE po_id = "
              "p.id AND qty_received_milli > 0) AND NOT EXISTS (SELECT 1 FROM audit_log WHERE entity = "
              "'purchase_order' AND action IN ('receive', 'stock_in') AND CAST(entity_id AS INTEGER) = p.id)");
}

// Every return to a supplier has its lines, took out of stock what they
// say, totals them, and has its audit entry.
void check_supplier_returns(db::Connection& c) {
  expect_none(c, "supplier return without lines",
              "SELECT COUNT(*) FROM supplier_returns r WHERE NOT EXISTS (SELECT 1 FROM supplier_return_items WHERE "
              "return_id = r.id)");
  expect_none(c, "supplier return unlike the stock log",
              "SELECT COUNT(*) FROM supplier_returns r WHERE (SELECT SUM(qty_milli) FROM supplier_return_items WHERE "
              "return_id = r.id) <> -(SELECT COALESCE(SUM(qty_milli), 0) FROM inventory_log WHERE source_type = "
              "'supplier_return' AND source_id = r.id AND warehouse_id = r.warehouse_id)");
  expect_none(c, "supplier return total unlike its lines",
              "SELECT COUNT(*) FROM supplier_returns r WHERE total_paisa <> (SELECT COALESCE(SUM((qty_milli * "
              "unit_cost_paisa + 500) / 1000), 0) FROM supplier_return_items WHERE return_id = r.id)");
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM audit_log WHERE entity = 'supplier' AND action = 'return'"),
            count(c, "SELECT COUNT(*) FROM supplier_returns"));
}

// Each serial number is in one place: in stock in its warehouse with the
// stock log holding it there and nowhere else, or gone (sold, returned,
// transferred) with the log holding it nowhere; a sold one belongs to the
// open lot of a live bill line and every open lot's serial is sold to it; a
// returned one came back on a bill's return, went back to the supplier or
// left with a deleted purchase; a transferred one left in a branch export
// still done.
void check_serials(db::Connection& c) {
  expect_none(c, "serial unlike the stock log",
              "SELECT COUNT(*) FROM serials s LEFT JOIN (SELECT serial_id, SUM(qty_milli) AS qty FROM inventory_log "
              "WHERE serial_id IS NOT NULL GROUP BY serial_id) g ON g.serial_id = s.id WHERE COALESCE(g.qty, 0) <> "
              "CASE s.status WHEN 'in_stock' THEN 1000 ELSE 0 END");
  expect_none(c, "serial in stock elsewhere than its warehouse",
              "SELECT COUNT(*) FROM serials s LEFT JOIN (SELECT serial_id, warehouse_id, SUM(qty_milli) AS qty FROM "
              "inventory_log WHERE serial_id IS NOT NULL GROUP BY serial_id, warehouse_id) g ON g.serial_id = s.id "
              "AND g.warehouse_id = s.warehouse_id WHERE s.status = 'in_stock' AND COALESCE(g.qty, 0) <> 1000");
  expect_none(c, "sold serial without a live bill line",
              "SELECT COUNT(*) FROM serials s WHERE status = 'sold' AND NOT EXISTS (SELECT 1 FROM invoice_item_lots l "
              "JOIN invoice_items it ON it.id = l.invoice_item_id JOIN invoices i ON i.id = it.invoice_id WHERE "
              "l.serial_id = s.id AND l.invoice_item_id = s.invoice_item_id AND i.deleted_at IS NULL AND "
              "l.returned_milli < l.qty_milli)");
  expect_none(c, "a live bill line's serial not sold to it",
              "SELECT COUNT(*) FROM invoice_item_lots l JOIN invoice_items it ON it.id = l.invoice_item_id JOIN "
              "invoices i ON i.id = it.invoice_id JOIN serials s ON s.id = l.serial_id WHERE i.deleted_at IS NULL AND "
              "l.returned_milli < l.qty_milli AND (s.status <> 'sold' OR s.invoice_item_id IS NOT l.invoice_item_id)");
  expect_none(c, "transferred serial without its export",
              "SELECT COUNT(*) FROM serials s WHERE status = 'transferred' AND s.id NOT IN (SELECT g.serial_id FROM "
              "inventory_log g JOIN stock_transfers t ON t.id = g.source_id WHERE g.source_type = 'transfer' AND "
              "g.serial_id IS NOT NULL AND t.kind = 'branch_out' AND t.status = 'done')");
  expect_none(c, "serial out of stock as returned without a document that took it back",
              "SELECT COUNT(*) FROM serials s WHERE status = 'returned' AND s.id NOT IN (SELECT serial_id FROM "
              "supplier_return_items WHERE serial_id IS NOT NULL) AND s.id NOT IN (SELECT serial_id FROM "
              "invoice_item_lots WHERE serial_id IS NOT NULL AND returned_milli > 0) AND "
              "COALESCE(s.purchase_order_item_id, 0) NOT IN (SELECT i.id FROM purchase_order_items i JOIN "
              "purchase_orders p ON p.id = i.po_id WHERE p.deleted_at IS NOT NULL) AND NOT (s.warehouse_id IS NULL "
              "AND (SELECT COALESCE(SUM(ABS(n.net)), 0) FROM (SELECT SUM(g.qty_milli) AS net FROM inventory_log g "
              "WHERE g.serial_id = s.id GROUP BY g.source_type, COALESCE(g.source_id, -g.id)) n) = 0)");
  expect_none(c, "serial of another product on a line",
              "SELECT COUNT(*) FROM invoice_item_lots l JOIN invoice_items it ON it.id = l.invoice_item_id JOIN "
              "serials s ON s.id = l.serial_id WHERE s.variant_id <> it.variant_id");
}

// Each level (batch or not) is its newest movement's running balance, every
// batch named anywhere is of the product it is named for, and a bill never
// edited, deleted or returned moved each batch exactly what its lots say.
void check_batches(db::Connection& c) {
  expect_none(c, "level unlike its newest movement",
              "SELECT COUNT(*) FROM stock_levels l WHERE qty_milli <> COALESCE((SELECT balance_after_milli FROM "
              "inventory_log g WHERE g.variant_id = l.variant_id AND g.warehouse_id = l.warehouse_id AND g.batch_id "
              "IS l.batch_id ORDER BY g.id DESC LIMIT 1), 0)");
  for (const char* sql :
       {"SELECT COUNT(*) FROM inventory_log g JOIN batches b ON b.id = g.batch_id WHERE b.variant_id <> g.variant_id",
        "SELECT COUNT(*) FROM stock_levels g JOIN batches b ON b.id = g.batch_id WHERE b.variant_id <> g.variant_id",
        "SELECT COUNT(*) FROM stock_transfer_items g JOIN batches b ON b.id = g.batch_id WHERE b.variant_id <> "
        "g.variant_id",
        "SELECT COUNT(*) FROM supplier_return_items g JOIN batches b ON b.id = g.batch_id WHERE b.variant_id <> "
        "g.variant_id",
        "SELECT COUNT(*) FROM invoice_item_lots l JOIN invoice_items it ON it.id = l.invoice_item_id JOIN batches b "
        "ON b.id = l.batch_id WHERE b.variant_id <> it.variant_id"})
    expect_none(c, "batch of another product", sql);
  expect_none(c, "bill's batches unlike its lots",
              "SELECT COUNT(*) FROM (SELECT i.id AS invoice_id, l.batch_id, SUM(l.qty_milli) AS qty FROM invoices i "
              "JOIN invoice_items it ON it.invoice_id = i.id JOIN invoice_item_lots l ON l.invoice_item_id = it.id "
              "WHERE i.edit_count = 0 AND i.deleted_at IS NULL AND NOT EXISTS (SELECT 1 FROM returns WHERE invoice_id "
              "= i.id) GROUP BY i.id, l.batch_id) x WHERE qty <> -(SELECT COALESCE(SUM(qty_milli), 0) FROM "
              "inventory_log g WHERE g.source_type = 'invoice' AND g.source_id = x.invoice_id AND g.kind = 'sale' AND "
              "g.batch_id IS x.batch_id)");
}

// Each numbered series: no number twice, and the counter at the highest.
void check_document_numbers(db::Connection& c) {
  for (const auto& [key, table, number] :
       {std::tuple{"seq_po", "purchase_orders", "po_no"}, std::tuple{"seq_return", "returns", "return_no"},
        std::tuple{"seq_supplier_return", "supplier_returns", "return_no"},
        std::tuple{"seq_transfer", "stock_transfers", "transfer_no"}}) {
    const std::string t = table, n = number;
    EXPECT_EQ(count(c, "SELECT COUNT(*) - COUNT(DISTINCT " + n + ") FROM " + t), 0) << t;
    EXPECT_EQ(count(c, "SELECT COUNT(*) - COUNT(DISTINCT seq) FROM " + t + " WHERE seq IS NOT NULL"), 0) << t;
    EXPECT_EQ(c.query_int("SELECT COALESCE((SELECT CAST(value AS INTEGER) FROM app_meta WHERE key = ?1), 0)", key)
                  .value(),
              count(c, "SELECT COALESCE(MAX(seq), 0) FROM " + t))
        << key;
  }
}

// ---- job cards, shifts, tips, customer accounts, closed days, backups ----

// Every count of `sql` (a "SELECT COUNT(*) …" of broken rows) is 0.
void expect_none(db::Connection& c, const char* sql) { EXPECT_EQ(count(c, sql), 0) << sql; }

// Every job card has its lines, an estimate equal to them and to its last
// save's audit entry, and its number once; a delivered card and its bill
// point at each other, a live bill has at most one card and a card at most
// one live bill.
void check_job_cards(db::Connection& c) {
  for (const char* sql : {
           // The driver writes every card with parts and labour.
           "SELECT COUNT(*) FROM job_cards j WHERE NOT EXISTS (SELECT 1 FROM job_card_items WHERE job_card_id = j.id) "
           "OR NOT EXISTS (SELECT 1 FROM job_card_labour WHERE job_card_id = j.id)",
           // qty × price ÷ 1000 rounded half up (all positive here), plus the labour.
           "SELECT COUNT(*) FROM job_cards j WHERE estimate_paisa <> (SELECT COALESCE(SUM((qty_milli * price_paisa + "
           "500) / 1000), 0) FROM job_card_items WHERE job_card_id = j.id) + (SELECT COALESCE(SUM(amount_paisa), 0) "
           "FROM job_card_labour WHERE job_card_id = j.id)",
           "SELECT COUNT(*) FROM job_cards j WHERE NOT EXISTS (SELECT 1 FROM audit_log a WHERE a.id = (SELECT MAX(id) "
           "FROM audit_log WHERE action = 'save' AND entity = 'job_card' AND entity_id = CAST(j.id AS TEXT)) AND "
           "json_extract(a.after_json, '$.estimatePaisa') = j.estimate_paisa AND json_extract(a.after_json, "
           "'$.jobNo') = j.job_no)",
           "SELECT COUNT(*) - COUNT(DISTINCT job_no) FROM job_cards",
           "SELECT COUNT(*) FROM job_cards WHERE (status = 'delivered') <> (invoice_id IS NOT NULL)",
           // A cancelled card has its one audit entry and never a bill.
           "SELECT COUNT(*) FROM job_cards j WHERE (status = 'cancelled') <> (SELECT COUNT(*) FROM audit_log WHERE "
           "action = 'cancel' AND entity = 'job_card' AND entity_id = CAST(j.id AS TEXT))",
           "SELECT COUNT(*) FROM job_cards j JOIN invoices i ON i.id = j.invoice_id WHERE i.deleted_at IS NOT NULL "
           "OR i.job_card_id IS NOT j.id",
           "SELECT COUNT(*) FROM invoices i WHERE i.deleted_at IS NULL AND i.job_card_id IS NOT NULL AND NOT EXISTS "
           "(SELECT 1 FROM job_cards j WHERE j.id = i.job_card_id AND j.invoice_id = i.id)",
           "SELECT COUNT(*) - COUNT(DISTINCT job_card_id) FROM invoices WHERE deleted_at IS NULL AND job_card_id IS "
           "NOT NULL",
           // A bill's labour lines move no stock.
           "SELECT COUNT(*) FROM invoice_items it WHERE kind <> 'product' AND EXISTS (SELECT 1 FROM "
           "invoice_item_lots WHERE invoice_item_id = it.id)",
       })
    expect_none(c, sql);
  EXPECT_EQ(count(c, "SELECT COALESCE((SELECT CAST(value AS INTEGER) FROM app_meta WHERE key = 'seq_job_card'), 0)"),
            count(c, "SELECT COALESCE(MAX(seq), 0) FROM job_cards"));
}

// At most one shift is open; an open one stores no figures, a closed one
// stores the figures of its one end_shift entry, and its expected cash is
// what its window's cash movements give (unless a later write changed or
// removed entries of that window since).
void check_shifts(db::Connection& c, Seen& seen) {
  expect_none(c, "SELECT COUNT(*) > 1 FROM shifts WHERE ended_at IS NULL");
  expect_none(c,
              "SELECT COUNT(*) FROM shifts WHERE (ended_at IS NULL) <> (expected_cash_paisa IS NULL) OR (ended_at IS "
              "NULL) <> (counted_cash_paisa IS NULL) OR ended_at < started_at");
  expect_none(c,
              "SELECT COUNT(*) FROM shifts s WHERE (SELECT COUNT(*) FROM audit_log a WHERE a.action = 'end_shift' AND "
              "a.entity = 'shift' AND a.entity_id = CAST(s.id AS TEXT) AND json_extract(a.after_json, "
              "'$.expectedPaisa') = s.expected_cash_paisa AND json_extract(a.after_json, '$.countedPaisa') = "
              "s.counted_cash_paisa) <> (s.ended_at IS NOT NULL)");
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM audit_log WHERE action = 'end_shift'"),
            count(c, "SELECT COUNT(*) FROM shifts WHERE ended_at IS NOT NULL"));

  std::vector<std::string> dates;
  {
    auto st = c.prepare("SELECT DISTINCT business_date FROM shifts ORDER BY business_date").value();
    while (st.step().value()) dates.push_back(st.text_at(0).value());
  }
  for (const auto& date : dates) {
    auto summary = services::cashbook::build_cash_summary(c, date);
    auto moves = db::cashbook::movements_of(c, date);
    ASSERT_TRUE(summary.ok() && moves.ok());
    auto st = c.prepare(
                   "SELECT s.id, s.started_at, s.ended_at, s.expected_cash_paisa, s.counted_cash_paisa, EXISTS "
                   "(SELECT 1 FROM audit_log a WHERE a.at > s.ended_at AND (a.action IN ('void', 'delete_payment', "
                   "'merge') OR (a.action = 'delete' AND a.entity NOT IN ('invoice', 'customer')) OR (a.entity = "
                   "'invoice' AND a.action IN ('delete', 'update') AND (SELECT created_at FROM invoices WHERE id = "
                   "CAST(a.entity_id AS INTEGER)) < s.ended_at) OR (a.action = 'delete_entry' AND "
                   "json_extract(a.before_json, '$.kind') <> 'opening' AND (SELECT created_at FROM customer_payments "
                   "WHERE id = json_extract(a.before_json, '$.id')) < s.ended_at))) FROM shifts s WHERE "
                   "s.business_date = ?1 ORDER BY s.started_at, s.id")
                  .value();
    st.bind(1, date);
    std::int64_t running = summary->openingPaisa;
    while (st.step().value()) {
      const auto id = st.int_at(0).value();
      const auto started = st.text_at(1).value();
      const auto ended = st.opt_text_at(2).value();
      if (!ended) break;  // the open shift, the last of its day
      std::int64_t expected = running;
      for (const auto& m : *moves)
        if (m.at >= started && m.at < *ended) expected += m.amountPaisa;
      if (st.int_at(5).value() == 0) {
        EXPECT_EQ(st.int_at(3).value(), expected) << "shift " << id;
        seen.shifts_recomputed.insert(id);
      }
      running = st.int_at(4).value();
    }
  }
}

// Every tip stands on a bill that was live when it was given, with its audit
// entry (per bill, the same count and sum); a paid tip carries its whole
// pay-out, and the pay-outs' entries count the tips paid.
void check_tips(db::Connection& c) {
  for (const char* sql : {
           "SELECT COUNT(*) FROM tips t LEFT JOIN invoices i ON i.id = t.invoice_id WHERE i.id IS NULL OR "
           "t.created_at < i.created_at OR (i.deleted_at IS NOT NULL AND t.created_at > i.deleted_at) OR "
           "t.amount_paisa <= 0",
           "SELECT COUNT(*) FROM tips WHERE (paid_out_at IS NULL) <> (paid_out_date IS NULL) OR (paid_out_at IS "
           "NULL) <> (paid_out_by IS NULL) OR paid_out_at < created_at",
           "SELECT COUNT(*) FROM (SELECT invoice_id, COUNT(*) AS n, SUM(amount_paisa) AS s FROM tips GROUP BY "
           "invoice_id) t LEFT JOIN (SELECT CAST(entity_id AS INTEGER) AS invoice_id, COUNT(*) AS n, "
           "SUM(json_extract(after_json, '$.amountPaisa')) AS s FROM audit_log WHERE action = 'tip' AND entity = "
           "'invoice' GROUP BY entity_id) a ON a.invoice_id = t.invoice_id WHERE a.n IS NOT t.n OR a.s IS NOT t.s",
       })
    expect_none(c, sql);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM audit_log WHERE action = 'tip'"), count(c, "SELECT COUNT(*) FROM tips"));
  EXPECT_EQ(count(c, "SELECT COALESCE(SUM(json_extract(after_json, '$.tips')), 0) FROM audit_log WHERE action = "
                     "'pay_tips'"),
            count(c, "SELECT COUNT(*) FROM tips WHERE paid_out_at IS NOT NULL"));
}

// Every customer's stored balance (the deleted ones' too) equals its
// statement, and a deleted customer owes nothing; each opening, adjustment,
// taken-back entry and deleted customer has its audit entry.
void check_customer_accounts(db::Connection& c) {
  for (std::int64_t id = 0;;) {
    auto next = c.query_int("SELECT MIN(id) FROM customers WHERE id > ?1", id).value();
    if (!next) break;
    id = *next;
    auto ledger = db::ledger::compute_customer_balance(c, id);
    ASSERT_TRUE(ledger.ok());
    EXPECT_EQ(c.query_int("SELECT balance_paisa FROM customers WHERE id = ?1", id).value(), *ledger)
        << "customer " << id;
  }
  expect_none(c, "SELECT COUNT(*) FROM customers WHERE deleted_at IS NOT NULL AND balance_paisa <> 0");
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM customer_opening_balances"),
            count(c, "SELECT COUNT(*) FROM audit_log WHERE action = 'opening_balance' AND entity = 'customer'"));
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM customer_payments WHERE kind = 'adjustment'"),
            count(c, "SELECT COUNT(*) FROM audit_log WHERE action = 'adjust_balance' AND entity = 'customer'"));
  EXPECT_EQ(count(c, "SELECT (SELECT COUNT(*) FROM customer_opening_balances WHERE deleted_at IS NOT NULL) + "
                     "(SELECT COUNT(*) FROM customer_payments WHERE deleted_at IS NOT NULL AND invoice_id IS NULL)"),
            count(c, "SELECT COUNT(*) FROM audit_log WHERE action = 'delete_entry' AND entity = 'customer'"));
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM customers WHERE deleted_at IS NOT NULL"),
            count(c, "SELECT COUNT(*) FROM audit_log WHERE action = 'delete' AND entity = 'customer'"));
}

// Each closed day keeps the whole close it was stored with: its summary is
// the one the close computes from the entries now, its opening, expected
// cash and difference follow from it, its last close entry in the audit log
// holds the same figures, and nothing of it changed since the last restart.
void check_closed_days(db::Connection& c, Seen& seen) {
  std::map<std::string, std::pair<std::string, std::string>> closed;
  auto st = c.prepare(
                 "SELECT business_date, closed_at, opening_cash_paisa, expected_cash_paisa, counted_cash_paisa, "
                 "difference_paisa, summary_json, COALESCE(denominations_json, ''), note, closed_by, uuid FROM "
                 "day_closes WHERE status = 'closed' ORDER BY id")
                .value();
  while (st.step().value()) {
    const auto date = st.text_at(0).value(), at = st.text_at(1).value();
    const auto opening = st.int_at(2).value(), expected = st.int_at(3).value();
    const auto counted = st.int_at(4).value(), difference = st.int_at(5).value();
    auto summary = services::cashbook::build_cash_summary(c, date);
    ASSERT_TRUE(summary.ok());
    const wire::json computed = wire::to_json(*summary);
    wire::json stored;
    std::string err;
    ASSERT_TRUE(wire::parse_json(st.text_at(6).value(), stored, err)) << err;
    EXPECT_EQ(stored, computed) << "closed day " << date;
    EXPECT_EQ(opening, summary->openingPaisa) << "closed day " << date;
    EXPECT_EQ(expected, summary->expectedPaisa) << "closed day " << date;
    EXPECT_EQ(difference, counted - expected) << "closed day " << date;
    const auto entry = c.query_text(
                            "SELECT after_json FROM audit_log WHERE action = 'close' AND entity = 'day' AND "
                            "json_extract(after_json, '$.date') = ?1 ORDER BY id DESC LIMIT 1",
                            date)
                           .value();
    wire::json after;
    ASSERT_TRUE(entry && wire::parse_json(*entry, after, err)) << "closed day " << date;
    EXPECT_EQ(after.value("countedPaisa", std::int64_t{-1}), counted) << "closed day " << date;
    EXPECT_EQ(after.value("expectedPaisa", std::int64_t{-1}), expected) << "closed day " << date;
    EXPECT_EQ(after.value("differencePaisa", std::int64_t{-1}), difference) << "closed day " << date;
    std::string row;
    for (int i = 1; i <= 10; ++i) {
      if (st.type(i) == SQLITE_NULL) row += "null";
      else if (st.type(i) == SQLITE_INTEGER) row += std::to_string(st.int_at(i).value());
      else row += st.text_at(i).value();
      row += '|';
    }
    row += computed.dump();
    if (auto before = seen.closed_days.find(date); before != seen.closed_days.end() && before->second.first == at) {
      EXPECT_EQ(before->second.second, row) << "closed day " << date;
    }
    closed[date] = {at, row};
  }
  seen.closed_days = std::move(closed);
}

// Every backup file under its final name (one not checked before) reads as
// a backup and passes the full integrity check; at most the one partial
// copy a kill cut short is left beside them.
void check_backups(const fs::path& data, Seen& seen) {
  std::error_code ec;
  if (!fs::is_directory(data / "backups", ec)) return;
  int partial = 0;
  for (const auto& e : fs::directory_iterator(data / "backups")) {
    const std::string name = e.path().filename().string();
    if (name.ends_with(".db.tmp")) ++partial;
    if (!name.ends_with(".db")) continue;
    const std::string key = name + ":" + std::to_string(e.file_size());
    if (!seen.verified_backups.insert(key).second) continue;
    auto source = ReadSource::file(e.path().string(), services::backup::kBackupSource);
    ASSERT_TRUE(source.ok()) << name;
    auto preview = services::backup::inspect_backup(*source, data);
    EXPECT_TRUE(preview.ok()) << name << ": " << (preview.ok() ? "" : preview.error().text());
    auto conn = db::Connection::open(e.path(), SQLITE_OPEN_READONLY);
    ASSERT_TRUE(conn.ok()) << name;
    EXPECT_EQ(conn->query_text("PRAGMA integrity_check").value().value_or(""), "ok") << name;
    ++seen.backups_verified;
  }
  EXPECT_LE(partial, 1) << "partial backup copies left behind";
}

}  // namespace

void check_books(db::Connection& c, const fs::path& data, Seen& seen) {
  EXPECT_EQ(c.query_text("PRAGMA integrity_check").value().value_or(""), "ok");

  // Whole documents.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM invoices i WHERE NOT EXISTS (SELECT 1 FROM invoice_items WHERE "
                     "invoice_id = i.id)"),
            0);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM invoices i WHERE deleted_at IS NULL AND (paid_paisa <> (SELECT "
                     "COALESCE(SUM(amount_paisa), 0) FROM invoice_payments WHERE invoice_id = i.id) OR paid_paisa + "
                     "credit_paisa <> total_paisa)"),
            0);
  // A bill never edited, deleted or returned moved exactly what it sold.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM invoices i WHERE edit_count = 0 AND deleted_at IS NULL AND NOT EXISTS "
                     "(SELECT 1 FROM returns WHERE invoice_id = i.id) AND (SELECT COALESCE(SUM(qty_milli), 0) FROM "
                     "invoice_items WHERE invoice_id = i.id AND kind = 'product') <> -(SELECT COALESCE(SUM(qty_milli), 0) FROM inventory_log WHERE "
                     "source_type = 'invoice' AND source_id = i.id)"),
            0);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM invoice_items it WHERE kind = 'product' AND qty_milli <> (SELECT "
                     "COALESCE(SUM(qty_milli), 0) FROM invoice_item_lots WHERE invoice_item_id = it.id)"),
            0);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM returns r WHERE NOT EXISTS (SELECT 1 FROM return_items WHERE "
                     "return_id = r.id)"),
            0);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM purchase_orders p WHERE NOT EXISTS (SELECT 1 FROM purchase_order_items "
                     "WHERE po_id = p.id)"),
            0);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM audit_log WHERE action = 'create' AND entity = 'invoice'"),
            count(c, "SELECT COUNT(*) FROM invoices"));
  EXPECT_EQ(count(c, "SELECT COALESCE((SELECT CAST(value AS INTEGER) FROM app_meta WHERE key = 'seq_invoice'), 0)"),
            count(c, "SELECT COALESCE(MAX(seq), 0) FROM invoices"));

  // No document number twice.
  for (const char* sql : {"SELECT COUNT(*) - COUNT(DISTINCT invoice_no) FROM invoices",
                          "SELECT COUNT(*) - COUNT(DISTINCT return_no) FROM returns",
                          "SELECT COUNT(*) - COUNT(DISTINCT po_no) FROM purchase_orders"})
    EXPECT_EQ(count(c, sql), 0) << sql;

  // Stock and balances.
  auto mismatches = services::stock::find_stock_mismatches(c);
  EXPECT_TRUE(mismatches.ok() && mismatches->empty());
  const auto shop = find_saving_shop(c);
  ASSERT_TRUE(shop.ok());
  for (std::int64_t customer : shop->customer_ids) {
    auto ledger = db::ledger::compute_customer_balance(c, customer);
    ASSERT_TRUE(ledger.ok());
    EXPECT_EQ(c.query_int("SELECT balance_paisa FROM customers WHERE id = ?1", customer).value(), *ledger);
  }
  for (std::int64_t id = 0;;) {
    auto next = c.query_int("SELECT MIN(id) FROM suppliers WHERE id > ?1", id).value();
    if (!next) break;
    id = *next;
    auto ledger = db::supplier_payments::compute_supplier_balance(c, id);
    ASSERT_TRUE(ledger.ok());
    EXPECT_EQ(c.query_int("SELECT balance_paisa FROM suppliers WHERE id = ?1", id).value(), *ledger)
        << "supplier " << id;
  }

  check_closed_days(c, seen);
  check_job_cards(c);
  check_shifts(c, seen);
  check_tips(c);
  check_customer_accounts(c);
  check_backups(data, seen);

  check_purchase_orders(c);
  check_supplier_returns(c);
  check_serials(c);
  check_batches(c);
  check_document_numbers(c);

  auto chain = services::audit::verify_audit_chain(c);
  EXPECT_TRUE(chain.ok() && chain->ok);
}

}  // namespace qalix::test::crash
