// Runs random writes in a loop against a data directory the shop builder
// made (build_saving_shop), through the same command functions the bridge
// routes each request to: every write is one committed transaction of its
// own. The crash test kills it at random points.
// Usage: qalix_save_driver <data dir> <number of writes> <seed> [backup-first|cover|export-killed]
// Prints "ready" when it starts writing; with "backup-first" its first write
// is a backup; with "cover" it goes on after those writes until every kind of
// write has been answered, and ends with a shift started (or refused) and
// ended; with "export-killed" it makes one branch export to
// driver-transfers/killed.qxt and kills itself at that export's COMMIT.
// After each write the command answered, prints "<command> <audit id>
// <audit hash>": the audit entry that write committed (a shift's start, which
// has none, adds "shift <id> <started at>"). A write the shop
// refuses (a validation, a closed day, nothing to refund) prints
// "refused <command> <why>" and the loop goes on; any other failure ends it.
#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <string_view>

#include "app/startup.h"
#include "commands/accounts.h"
#include "commands/backup.h"
#include "commands/cashbook.h"
#include "commands/csv_io.h"
#include "commands/customers.h"
#include "commands/exchanges.h"
#include "commands/expenses.h"
#include "commands/jobcards.h"
#include "commands/parties.h"
#include "commands/purchases.h"
#include "commands/returns.h"
#include "commands/sales.h"
#include "commands/transfers.h"
#include "core/state.h"
#include "core/time.h"
#include "db/connection.h"
#include "shop/shop_builder.h"

using namespace qalix;

namespace {

// This name is the key main searches by before it creates anything, so a later start on the same
// data directory takes up the supplier made earlier. Change the text and directories already in
// use get a second one.
constexpr const char* kDriverSupplier = "Driver supplier";
constexpr const char* kDriverExpense = "Driver expense";
// Branch-transfer files the driver exports, in driver-transfers beside the
// data folder (a named file is never written inside the data folder).
constexpr const char* kDriverTransferExtension = ".qxt";
// find_mechanic compares staff names with this text for equality, so it has to stay exactly as it
// was first saved for a restart to find the same mechanic.
constexpr const char* kDriverMechanic = "Driver mechanic";
// The customers the driver opens and deletes; the shop's own are never deleted.
constexpr const char* kDriverCustomer = "Driver customer";

// Errors a shop answers to a request it will not do; anything else is a fault.
bool is_refusal(const AppError& e) {
  // The answer decides the fate of the run: on true, run prints a "refused" line and the loop goes
  // on; on false the process ends with status 5. Writers that find no row to work on return
  // NotFound themselves, so that an idle pick lands on the harmless side.
  switch (e.kind()) {
    case ErrorKind::Validation:
    case ErrorKind::NotFound:
    case ErrorKind::Forbidden:
    case ErrorKind::ModuleOff:
      return true;
    default:
      return false;
  }
}

// A failed query and a query without a value both come back as nullopt, so callers treat either
// one as nothing found.
std::optional<std::int64_t> one_id(db::Connection& c, const char* sql) {
  auto r = c.query_int(sql);
  if (!r.ok()) return std::nullopt;
  return *r;
}

}  // namespace

// The exit status tells where a run stopped: 2 for a wrong number of arguments, 3 for a failed
// set-up, 4 when the export that was to be killed came back, 5 for a write that failed without
// being a refusal, 6 when the entry to report could not be read back, and 0 at the end.
int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) return 2;
  // At most one of the three modes is on. A fourth argument that matches none of them leaves all
  // three false, and the run is then a plain one.
  const bool backup_first = argc == 5 && std::string_view(argv[4]) == "backup-first";
  const bool cover = argc == 5 && std::string_view(argv[4]) == "cover";
  const bool export_killed = argc == 5 && std::string_view(argv[4]) == "export-killed";
  auto started = app::start_up(argv[1], "driver");
  if (!started.ok()) {
    std::fprintf(stderr, "%s\n", started.error().text().c_str());
    return 3;
  }
  AppState& state = **started;
  const std::filesystem::path data_dir = argv[1];
  // Text that is not a number reads as 0, which skips the random loop; with "cover" the run then
  // goes straight on to covering the kinds of write.
  const long writes = std::strtol(argv[2], nullptr, 10);
  const unsigned long long seed = std::strtoull(argv[3], nullptr, 10);
  // The seed fixes what pick and the shuffles give, but not the rows chosen by SQLite's own
  // random(), so two runs with one seed can still differ. The seed also goes into serials, batch
  // numbers, product codes and file names, which keeps runs with different seeds on one directory
  // from making the same ones.
  std::mt19937_64 rng(seed);
  // Both ends are included, so pick(0, 2) gives 0, 1 or 2, and pick(0, 2) == 0 is a chance of one
  // in three. lo must not be above hi.
  auto pick = [&](std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
  };
  test::SavingShop shop;
  {
    // The braces give the lock back before the first command is called. The code below keeps to
    // the same rule: read under a short lock, let it go, then call the command.
    auto db = state.db.lock();
    auto found = test::find_saving_shop(db.conn());
    if (!found.ok()) {
      std::fprintf(stderr, "no saving shop: %s\n", found.error().text().c_str());
      return 3;
    }
    shop = std::move(found).value();
  }
  const UserPublic admin{shop.admin_id, "Admin", "admin", Role::admin, AuthKind::pin};
  // Each call stores a new session stamped with the current time. run calls it before every write,
  // so a long run never works with a session as old as the process.
  auto sign_in = [&] { state.session.set(Session{admin, state.now()}); };
  sign_in();

  // The supplier and the expense category the writes use, made once (a run
  // killed before both exist makes them on its next start).
  std::int64_t supplier_id = 0, expense_category = 0;
  {
    auto suppliers = commands::parties::list_suppliers(state, kDriverSupplier, false);
    if (!suppliers.ok()) return 3;
    // Only an empty answer leads to a new supplier; otherwise the first one listed is taken. A run
    // killed right after this save finds the supplier here on its next start.
    if (suppliers->empty()) {
      db::parties::SupplierData s;
      s.companyName = kDriverSupplier;
      auto made = commands::parties::save_supplier(state, std::nullopt, s);
      if (!made.ok()) return 3;
      supplier_id = made->id;
    } else {
      supplier_id = suppliers->front().id;
    }
    auto cats = commands::expenses::money_categories(state, db::expenses::MoneyKind::expense);
    if (!cats.ok()) return 3;
    for (const auto& c : *cats)
      if (c.name == kDriverExpense) expense_category = c.id;
    // 0 means that no category carries the name. Saving one answers with the whole list and not
    // with the new id, so the list is searched by name again, and the check after this block
    // catches a name that still did not turn up.
    if (expense_category == 0) {
      auto made = commands::expenses::save_money_category(state, std::nullopt, db::expenses::MoneyKind::expense,
                                                          kDriverExpense, true);
      if (!made.ok()) return 3;
      for (const auto& c : *made)
        if (c.name == kDriverExpense) expense_category = c.id;
    }
    if (expense_category == 0) return 3;
  }
  // The mechanic job cards and tips name, and a vehicle of each of the shop's
  // customers for their job cards, made once as above.
  std::int64_t mechanic_id = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> vehicles;  // customer, vehicle
  {
    // The id is set only on a match, so mechanic_id stays 0 when the name is absent. The same
    // search serves the list read first and the list that save_staff answers with.
    auto find_mechanic = [&](const std::vector<db::parties::StaffMember>& staff) {
      for (const auto& m : staff)
        if (m.data.name == kDriverMechanic) mechanic_id = m.id;
    };
    auto staff = commands::parties::list_staff(state, false);
    if (!staff.ok()) return 3;
    find_mechanic(*staff);
    if (mechanic_id == 0) {
      db::parties::StaffData m;
      m.name = kDriverMechanic;
      m.role = db::parties::StaffRole::mechanic;
      auto made = commands::parties::save_staff(state, std::nullopt, m);
      if (!made.ok()) return 3;
      find_mechanic(*made);
    }
    if (mechanic_id == 0) return 3;
    for (std::size_t i = 0; i < shop.customer_ids.size(); ++i) {
      // Plates follow the position of the customer: the first gets "DRV 101", the second "DRV
      // 102". The plate is how a restart recognises the vehicle, so both the numbering and the
      // order of customer_ids have to stay the same between runs.
      const std::string reg = "DRV " + std::to_string(101 + i);
      auto found = commands::customers::find_vehicle(state, reg);
      if (!found.ok()) return 3;
      if (!*found) {
        db::customers::VehicleData v;
        v.customerId = shop.customer_ids[i];
        v.regNo = reg;
        if (!commands::customers::save_vehicle(state, std::nullopt, v).ok()) return 3;
        // The id is not taken from the save but looked up by plate once more, so the new and the
        // already stored vehicle go on through the same line below.
        found = commands::customers::find_vehicle(state, reg);
        if (!found.ok() || !*found) return 3;
      }
      // Customer and vehicle are kept as a pair so that a job card names a vehicle together with
      // the customer it was made for.
      vehicles.emplace_back(shop.customer_ids[i], (*found)->vehicle.id);
    }
  }

  std::printf("ready\n");
  // Output to a pipe is buffered, and a killed process loses what is still in its buffer. Without
  // the flush the reader could wait for a "ready" that never arrives.
  std::fflush(stdout);

  // The list must not be empty: with no ids the upper end would be -1, below the lower end of 0,
  // which the distribution does not allow.
  auto pick_of = [&](const std::vector<std::int64_t>& ids) {
    return ids[static_cast<std::size_t>(pick(0, static_cast<std::int64_t>(ids.size()) - 1))];
  };
  // A random row of the query's ids (its SQL ends in "ORDER BY random() LIMIT 1").
  auto random_row = [&](const char* sql) -> std::optional<std::int64_t> {
    // The lock lasts only for this query, so a writer can pick a row here and then call its
    // command without holding the database.
    auto db = state.db.lock();
    return one_id(db.conn(), sql);
  };
  // Builds a bill of one to four plain lines, so lines.front() exists on every draft it returns. A
  // variant may come up on more than one line.
  auto sale_draft = [&](bool on_account) {
    services::invoice::InvoiceDraft d;
    const auto lines = pick(1, 4);
    for (std::int64_t i = 0; i < lines; ++i) {
      services::invoice::DraftLine l;
      l.variantId = pick_of(shop.variant_ids);
      // Quantities are in thousandths of a unit: a pick of 2 becomes 2000, which is two units.
      l.qtyMilli = test::qty_of(pick(1, 3) * 1000);
      d.lines.push_back(l);
    }
    if (on_account) {
      d.customerId = pick_of(shop.customer_ids);
      // The payment type is still 0 here. save_invoice and sell_tracked, the writers that ask for
      // drafts on account, set it to cash_type before they save.
      d.payments = {{0, test::amount_of(pick(1, 500)), ""}};  // the rest on credit
    } else {
      d.payInFull = true;
    }
    return d;
  };
  std::int64_t cash_type = 0;
  {
    auto db = state.db.lock();
    cash_type = one_id(db.conn(), "SELECT id FROM payment_types WHERE code = 'cash'").value_or(0);
  }
  long import_n = 0;
  long opened_n = 0;  // customers the driver opened in this run
  // A working job card, if any.
  auto working_card = [&] {
    // Both the rewriting of a card and its billing or cancelling start from this pick, so they
    // compete for the same cards, and an empty answer means that none is in one of these three
    // states.
    return random_row(
        "SELECT id FROM job_cards WHERE deleted_at IS NULL AND status IN ('open', 'in_progress', 'ready') ORDER BY "
        "random() LIMIT 1");
  };
  // A live customer: the shop's or one the driver opened.
  auto live_customer = [&] {
    return random_row("SELECT id FROM customers WHERE deleted_at IS NULL ORDER BY random() LIMIT 1");
  };

  // ---- tracked stock, orders, transfers and customer files ----
  const std::filesystem::path transfer_dir = data_dir.parent_path() / "driver-transfers";
  // An existing directory is accepted, so files exported by earlier runs stay there to be
  // imported. The data directory should be passed without a trailing slash, because parent_path of
  // "x/shop/" is "x/shop", which is the data folder itself.
  std::filesystem::create_directories(transfer_dir);
  // These counters start at 0 in every run. The names built from them therefore carry the seed as
  // well, as in "S7-1" for the first serial of seed 7.
  long serial_n = 0, batch_n = 0, export_n = 0;
  // Imported customers are named "Imported <n>" with phone 0345 and n in
  // seven digits: n continues from the highest stored.
  std::int64_t customer_n = 0;
  {
    auto db = state.db.lock();
    // "Imported " is nine characters long, so the number starts at the tenth: "Imported 12" gives
    // 12. With no such customer COALESCE gives 0, and the first import uses 1.
    customer_n = one_id(db.conn(),
                        "SELECT COALESCE(MAX(CAST(substr(name, 10) AS INTEGER)), 0) FROM customers WHERE name LIKE "
                        "'Imported %'")
                     .value_or(0);
  }
  // Any id other than the default warehouse gives the default one, so the result differs from the
  // argument as long as the shop's two warehouses differ.
  auto other_warehouse = [&](std::int64_t w) {
    return w == shop.default_warehouse_id ? shop.second_warehouse_id : shop.default_warehouse_id;
  };
  auto any_warehouse = [&] { return pick(0, 1) == 1 ? shop.second_warehouse_id : shop.default_warehouse_id; };
  // Serial numbers of the serialised product in stock in the warehouse, at most `n`, at random.
  auto serials_in_stock = [&](std::int64_t warehouse, std::int64_t n) {
    // The list may be shorter than n, or empty, when stock runs low or the query fails. Callers
    // take their quantity from what came back and not from what they asked for.
    std::vector<std::string> out;
    auto db = state.db.lock();
    auto st = db.conn().prepare(
        "SELECT serial FROM serials WHERE variant_id = ?1 AND warehouse_id = ?2 AND status = 'in_stock' ORDER BY "
        "random() LIMIT ?3");
    if (!st.ok()) return out;
    st->bind_all(shop.serial_variant_id, warehouse, n);
    while (true) {
      auto more = st->step();
      if (!more.ok() || !*more) break;
      if (auto t = st->text_at(0); t.ok()) out.push_back(*t);
    }
    return out;
  };
  // Stock to take out of the warehouse: one serial of the serialised
  // product, or one to three units of a level (batch or not) that holds them.
  auto unit_in_stock = [&](std::int64_t warehouse) -> std::optional<services::transfers::TransferLineInput> {
    services::transfers::TransferLineInput l;
    // One time in three a serial is tried first. If none is in stock the code falls through to an
    // ordinary stock level. serials_in_stock takes the lock itself, which is why this part comes
    // before the lock below.
    if (pick(0, 2) == 0) {
      auto serials = serials_in_stock(warehouse, 1);
      if (!serials.empty()) {
        l.variantId = shop.serial_variant_id;
        l.qtyMilli = 1000;
        l.serials = serials;
        return l;
      }
    }
    auto db = state.db.lock();
    // The serialised product is left out because a line built from a level names no serials.
    // Asking for at least 1000 makes sure that the division further down gives one whole unit or
    // more.
    auto st = db.conn().prepare(
        "SELECT variant_id, batch_id, qty_milli FROM stock_levels WHERE warehouse_id = ?1 AND variant_id <> ?2 AND "
        "qty_milli >= 1000 ORDER BY random() LIMIT 1");
    if (!st.ok()) return std::nullopt;
    st->bind_all(warehouse, shop.serial_variant_id);
    auto row = st->step();
    if (!row.ok() || !*row) return std::nullopt;
    auto variant = st->int_at(0);
    auto batch = st->opt_int_at(1);
    auto qty = st->int_at(2);
    if (!variant.ok() || !batch.ok() || !qty.ok()) return std::nullopt;
    l.variantId = *variant;
    l.batchId = *batch;
    // The pick is cut to the whole units the level holds: with 2500 in stock, 2500 / 1000 is 2, so
    // a pick of 3 becomes 2 and the line takes 2000.
    l.qtyMilli = test::qty_of(std::min<std::int64_t>(pick(1, 3), *qty / 1000) * 1000);
    return l;
  };
  auto transfer_lines = [&](std::int64_t from) {
    services::transfers::TransferInput in;
    in.fromWarehouseId = from;
    in.notes = "driver";
    // One or two draws are made, and a draw that finds nothing adds no line, so the result can be
    // empty and each caller checks for that. The draws do not know of each other: both may name
    // the same level or the same serial.
    for (std::int64_t i = pick(1, 2); i > 0; --i)
      if (auto l = unit_in_stock(from)) in.lines.push_back(*l);
    return in;
  };
  auto new_serials = [&](std::int64_t n) {
    std::vector<std::string> out;
    // The counter moves on even if the receipt is then refused, so a serial handed out once is not
    // handed out again in this run.
    for (std::int64_t i = 0; i < n; ++i) out.push_back("S" + std::to_string(seed) + "-" + std::to_string(++serial_n));
    return out;
  };

  // One branch export, killed by its own COMMIT: the transfer file is whole
  // under its temporary name and the transfer is never recorded.
  if (export_killed) {
    // The lines are drawn before the hook is set, and without any the run ends with 3, because an
    // export of nothing would not test the kill.
    auto in = transfer_lines(shop.default_warehouse_id);
    if (in.lines.empty()) return 3;
    {
      auto db = state.db.lock();
      // SQLite calls this hook when a write transaction on this connection is about to commit,
      // before the commit takes effect, so the process dies with the transaction still open. It
      // fires on the first such commit, whatever that is: nothing may write between here and the
      // export.
      sqlite3_commit_hook(
          db.conn().raw(),
          [](void*) -> int {
            // SIGKILL cannot be caught, so no destructor, buffer flush or rollback runs, just as
            // in a sudden stop. The return below is there for the hook's signature, where 0 would
            // let the commit go on.
            std::raise(SIGKILL);
            return 0;
          },
          nullptr);
    }
    // This is the second "ready" of such a run. It comes after the hook is in place, while the
    // first one only says that the set-up is done.
    std::printf("ready\n");
    std::fflush(stdout);
    const auto r = commands::transfers::export_branch_transfer(
        state, "Driver branch", in, ExportPath::from_wire((transfer_dir / "killed.qxt").string()));
    // Getting here means that the export returned without reaching a commit that kills, for
    // instance because it was refused, so the run reports it with a status of its own.
    std::fprintf(stderr, "the export was not killed: %s\n", r.ok() ? "done" : r.error().text().c_str());
    return 4;
  }

  // The writers, one row each: a row runs one command and answers whether
  // it was done. A writer added here is run at random beside the others.
  using Write = std::function<Status()>;
  struct Writer {
    // The name is printed for the reader of the output and is also how rows are looked up further
    // down. Those searches use their result without checking that a row was found, so renaming a
    // row means changing its search too.
    const char* name;
    // A share of the total and not a percentage: a row with weight 2 comes up twice as often as
    // one with weight 1. choose adds up the total itself, so a new row needs no other change.
    int weight;
    Write write;
  };
  // Commands answer with many different result types. This drops the value and keeps the error, so
  // that every row can return a plain Status.
  auto done = [](const auto& r) -> Status {
    if (!r.ok()) return r.error();
    return {};
  };
  // The lambdas hold references to the locals of main, such as the counters and the random
  // generator, so what one write changes is seen by the next, and the table must not outlive main.
  const Writer writers[] = {
      {"save_invoice", 6,
       [&]() -> Status {
         auto d = sale_draft(pick(0, 1) == 1);
         for (auto& p : d.payments) p.paymentTypeId = cash_type;
         return done(commands::sales::save_invoice(state, d));
       }},
      {"edit_invoice", 2,
       [&]() -> Status {
         // Bills that already have a return are left out, here and in the pick for deleting and
         // exchanging, so these writers work on bills whose goods are all still with the customer.
         const auto id = random_row(
             "SELECT id FROM invoices WHERE deleted_at IS NULL AND NOT EXISTS (SELECT 1 FROM returns WHERE "
             "invoice_id = invoices.id) ORDER BY random() LIMIT 1");
         if (!id) return AppError(ErrorKind::NotFound);
         auto draft = commands::sales::invoice_draft(state, *id);
         if (!draft.ok()) return draft.error();
         if (!draft->lines.empty()) {
           // A serialised line grows by a serial in stock, any other by a unit.
           auto& first = draft->lines.front();
           // For a serialised line the quantity has to match the list: two serials and one more
           // from stock give 3 * 1000 = 3000. With no serial left in stock the loop adds nothing
           // and the quantity stays as it was.
           if (first.serials.empty()) {
             first.qtyMilli = test::qty_of(first.qtyMilli + 1000);
           } else {
             for (auto& more : serials_in_stock(shop.default_warehouse_id, 1)) first.serials.push_back(more);
             first.qtyMilli = test::qty_of(static_cast<std::int64_t>(first.serials.size()) * 1000);
           }
         }
         // Half of the edits also gain a new line, taken from a fresh draft that has at least one.
         if (pick(0, 1) == 1) draft->lines.push_back(sale_draft(false).lines.front());
         return done(commands::sales::edit_invoice(state, *id, *draft, "driver edit"));
       }},
      {"delete_invoice", 1,
       [&]() -> Status {
         const auto id = random_row(
             "SELECT id FROM invoices WHERE deleted_at IS NULL AND NOT EXISTS (SELECT 1 FROM returns WHERE "
             "invoice_id = invoices.id) ORDER BY random() LIMIT 1");
         if (!id) return AppError(ErrorKind::NotFound);
         return done(commands::sales::delete_invoice(state, *id, "driver delete"));
       }},
      {"create_return", 2,
       [&]() -> Status {
         // Unlike the pick for edits, this one keeps bills that already have a return, so a bill
         // can come up for a second return.
         const auto id = random_row("SELECT id FROM invoices WHERE deleted_at IS NULL ORDER BY random() LIMIT 1");
         if (!id) return AppError(ErrorKind::NotFound);
         services::returns::ReturnInput in;
         in.invoiceId = *id;
         in.reason = "driver return";
         if (pick(0, 1) == 1) {
           // The text is built in a temporary string that lives until the whole statement ends, so
           // the pointer from c_str stays valid for the length of the call.
           const auto item = random_row(
               ("SELECT id FROM invoice_items WHERE invoice_id = " + std::to_string(*id) +
                " ORDER BY random() LIMIT 1")
                   .c_str());
           // One unit of the chosen item goes back, with the last flag true three times out of
           // four. In the other half of the calls in.lines stays empty and only the bill is named.
           if (item) in.lines = {{*item, 1000, pick(0, 3) != 0}};
         }
         return done(commands::returns::create_return(state, in));
       }},
      {"exchange", 1,
       [&]() -> Status {
         const auto id = random_row(
             "SELECT id FROM invoices WHERE deleted_at IS NULL AND NOT EXISTS (SELECT 1 FROM returns WHERE "
             "invoice_id = invoices.id) ORDER BY random() LIMIT 1");
         if (!id) return AppError(ErrorKind::NotFound);
         std::optional<std::int64_t> customer;
         {
           auto db = state.db.lock();
           // The new bill goes to the customer of the old one. The value is empty for a bill
           // without a customer, which limits the settlement below.
           auto found = db.conn().query_int("SELECT customer_id FROM invoices WHERE id = ?1", *id);
           if (!found.ok()) return found.error();
           customer = *found;
         }
         services::exchanges::ExchangeInput in;
         in.invoiceId = *id;
         in.reason = "driver exchange";
         in.draft = sale_draft(false);
         in.draft.customerId = customer;
         // The condition reads as (pick is 1 or there is no customer). Without a customer the
         // answer is thus "refunded" every time, since store credit needs an account to go to;
         // with one, the two come up equally often.
         in.settlement = pick(0, 1) == 1 || !customer ? "refunded" : "store_credit";
         return done(commands::exchanges::exchange(state, in));
       }},
      {"receive_payment", 3,
       [&]() -> Status {
         services::accounts::PaymentInput in;
         in.customerId = pick_of(shop.customer_ids);
         in.amountPaisa = test::amount_of(pick(1, 20000));
         return done(commands::accounts::receive_payment(state, in));
       }},
      {"refund_advance", 1,
       [&]() -> Status {
         services::accounts::PaymentInput in;
         in.customerId = pick_of(shop.customer_ids);
         in.amountPaisa = test::amount_of(pick(1, 2000));
         return done(commands::accounts::refund_advance(state, in));
       }},
      {"add_cash_entry", 2,
       [&]() -> Status {
         services::cashbook::CashEntryInput in;
         in.kind = pick(0, 1) == 1 ? services::cashbook::CashKind::other_in : services::cashbook::CashKind::other_out;
         in.amountPaisa = test::amount_of(pick(1, 5000));
         in.note = "driver";
         return done(commands::cashbook::add_cash_entry(state, in));
       }},
      {"save_expense", 2,
       [&]() -> Status {
         db::expenses::MoneyInput in;
         in.categoryId = expense_category;
         in.amountPaisa = test::amount_of(pick(1, 5000));
         in.description = "driver";
         return done(commands::expenses::save_money(state, db::expenses::MoneyKind::expense, std::nullopt, in, ""));
       }},
      {"close_or_reopen_day", 1,
       [&]() -> Status {
         auto day = commands::cashbook::cash_day(state, std::nullopt);
         if (!day.ok()) return day.error();
         // The stored state decides which way the row goes, so the same writer closes an open day
         // and reopens a closed one. A close row with any other status counts as open and is
         // closed again.
         if (day->close && day->close->status == "closed")
           return done(commands::cashbook::reopen_day(state, day->businessDate, "driver reopen"));
         services::cashbook::CloseDayInput in;
         // The count differs from the expected cash by up to 100 either way and is held at 0 or
         // more: with 40 expected and a pick of -100, the -60 becomes 0.
         in.countedPaisa = test::amount_of(std::max<std::int64_t>(0, day->summary.expectedPaisa + pick(-100, 100)));
         in.note = "driver";
         return done(commands::cashbook::close_day(state, in));
       }},
      {"stock_in", 2,
       [&]() -> Status {
         services::purchasing::PoInput in;
         in.supplierId = supplier_id;
         // The copy is shuffled and its first entries are taken, so a variant appears at most once
         // in one stock-in, and the shop's own list keeps its order.
         auto variants = shop.variant_ids;
         std::shuffle(variants.begin(), variants.end(), rng);
         const auto lines = pick(1, static_cast<std::int64_t>(variants.size()));
         for (std::int64_t i = 0; i < lines; ++i) {
           services::purchasing::PoLineInput l;
           l.variantId = variants[static_cast<std::size_t>(i)];
           l.qtyMilli = test::qty_of(pick(1, 10) * 1000);
           l.pricePaisa = test::amount_of(pick(100, 900));
           in.lines.push_back(l);
         }
         services::purchasing::PayNow pay;
         // Half of the stock-ins pay nothing at once and leave the whole amount owed to the
         // supplier, which gives pay_supplier something to pay.
         pay.amountPaisa = test::amount_of(pick(0, 1) == 1 ? pick(1, 1000) : 0);
         return done(commands::purchases::stock_in(state, in, pay));
       }},
      {"pay_supplier", 1,
       [&]() -> Status {
         services::purchasing::SupplierPaymentInput in;
         in.supplierId = supplier_id;
         in.pay.amountPaisa = test::amount_of(pick(1, 2000));
         return done(commands::purchases::pay_supplier(state, in));
       }},
      {"sell_tracked", 3,
       [&]() -> Status {
         // A bill with the batch product (a batch in stock named, or
         // earliest expiry first) and serials in stock, maybe a plain line.
         auto d = sale_draft(pick(0, 1) == 1);
         for (auto& p : d.payments) p.paymentTypeId = cash_type;
         // sale_draft gives at least one line, so the resize only shortens the list. The bill
         // keeps one plain line or none before the tracked ones are added.
         if (pick(0, 1) == 1) d.lines.resize(1);
         else d.lines.clear();
         services::invoice::DraftLine batched;
         batched.variantId = shop.batch_variant_id;
         batched.qtyMilli = test::qty_of(pick(1, 2) * 1000);
         if (pick(0, 1) == 1) {
           auto db = state.db.lock();
           // The batch must hold the whole quantity of the line by itself. If none does, the value
           // is empty and the line goes out without a named batch, as in the other half of the
           // cases.
           auto batch = db.conn().query_int(
               "SELECT batch_id FROM stock_levels WHERE variant_id = ?1 AND warehouse_id = ?2 AND batch_id IS NOT "
               "NULL AND qty_milli >= ?3 ORDER BY random() LIMIT 1",
               shop.batch_variant_id, shop.default_warehouse_id, batched.qtyMilli);
           if (!batch.ok()) return batch.error();
           batched.batchId = *batch;
         }
         if (pick(0, 3) != 0) d.lines.push_back(batched);
         services::invoice::DraftLine serial;
         serial.variantId = shop.serial_variant_id;
         serial.serials = serials_in_stock(shop.default_warehouse_id, pick(1, 2));
         serial.qtyMilli = test::qty_of(static_cast<std::int64_t>(serial.serials.size()) * 1000);
         if (!serial.serials.empty()) d.lines.push_back(serial);
         // This happens when the plain line and the batch line were both left out and no serial
         // was in stock. The batch line is then put in after all, so that the bill has a line.
         if (d.lines.empty()) d.lines.push_back(batched);
         return done(commands::sales::save_invoice(state, d));
       }},
      {"save_purchase_order", 2,
       [&]() -> Status {
         services::purchasing::PoInput in;
         in.supplierId = supplier_id;
         std::vector<std::int64_t> variants = shop.variant_ids;
         variants.push_back(shop.batch_variant_id);
         variants.push_back(shop.serial_variant_id);
         std::shuffle(variants.begin(), variants.end(), rng);
         // Counting down from 0, 1 or 2 to 0 gives one to three lines, each on a different entry
         // of the shuffled list. The two tracked products make that list at least three long once
         // the shop has one plain variant.
         for (std::int64_t i = pick(0, 2); i >= 0; --i) {
           services::purchasing::PoLineInput l;
           l.variantId = variants[static_cast<std::size_t>(i)];
           l.qtyMilli = test::qty_of(pick(1, l.variantId == shop.batch_variant_id ? 8 : 4) * 1000);
           l.pricePaisa = test::amount_of(pick(100, 900));
           if (l.variantId == shop.batch_variant_id) {
             l.batchNo = "R" + std::to_string(seed) + "-" + std::to_string(++batch_n);
             // The zero is part of the text, so the month must stay a single digit: 4 gives
             // "2033-04-15", while 10 would give a date that is not valid.
             l.expiryDate = "2033-0" + std::to_string(pick(1, 9)) + "-15";
           }
           in.lines.push_back(l);
         }
         in.warehouseId = any_warehouse();
         return done(commands::purchases::save_purchase_order(state, std::nullopt, in, true));
       }},
      {"receive_purchase_order", 3,
       [&]() -> Status {
         // An open order, received whole or in part, sometimes closed short
         // or paid for.
         const auto id = random_row(
             "SELECT id FROM purchase_orders WHERE deleted_at IS NULL AND status IN ('ordered', 'partial') ORDER BY "
             "random() LIMIT 1");
         if (!id) return AppError(ErrorKind::NotFound);
         auto po = commands::purchases::get_purchase_order(state, *id);
         if (!po.ok()) return po.error();
         services::purchasing::ReceiveInput in;
         const bool whole = pick(0, 1) == 1;
         for (const auto& item : po->items) {
           // What is still to come, in whole units: 5000 ordered and 2000 received leave 3. A line
           // with nothing open is skipped below, which also keeps pick(1, open) within its range.
           const std::int64_t open = (item.qtyOrderedMilli - item.qtyReceivedMilli) / 1000;
           // In a partial receipt each open line is left out one time in three, so the order can
           // stay open for a later write, and now and then no line remains at all.
           if (open <= 0 || (!whole && pick(0, 2) == 0)) continue;
           services::purchasing::ReceiveLine l;
           l.poItemId = item.id;
           l.qtyMilli = test::qty_of((whole ? open : pick(1, open)) * 1000);
           l.batchNo = item.batchNo;
           l.expiryDate = item.expiryDate;
           // One new serial per received unit, so the list and the quantity agree: 3000 gives
           // three serials.
           if (item.isSerialized) l.serials = new_serials(l.qtyMilli / 1000);
           in.lines.push_back(l);
         }
         in.close = pick(0, 4) == 0;
         if (pick(0, 2) == 0) in.pay.amountPaisa = test::amount_of(pick(1, 1000));
         return done(commands::purchases::receive_purchase_order(state, *id, in));
       }},
      {"return_to_supplier", 1,
       [&]() -> Status {
         services::purchasing::SupplierReturnInput in;
         in.supplierId = supplier_id;
         in.warehouseId = any_warehouse();
         in.reason = "driver return";
         // The unit is drawn from the same warehouse the return names, so batch, quantity and
         // serials all describe stock that is really there.
         auto unit = unit_in_stock(*in.warehouseId);
         if (!unit) return AppError(ErrorKind::NotFound);
         services::purchasing::SupplierReturnLine l;
         l.variantId = unit->variantId;
         l.batchId = unit->batchId;
         l.qtyMilli = unit->qtyMilli;
         l.serials = unit->serials;
         // Half of the returns give a unit cost, which may be 0; the others leave the field unset.
         if (pick(0, 1) == 1) l.unitCostPaisa = test::amount_of(pick(0, 900));
         in.lines.push_back(l);
         return done(commands::purchases::return_to_supplier(state, in));
       }},
      {"transfer_stock", 1,
       [&]() -> Status {
         auto in = transfer_lines(any_warehouse());
         // The destination is worked out from the source already stored in the input, which keeps
         // the two from being the same warehouse.
         in.toWarehouseId = other_warehouse(*in.fromWarehouseId);
         if (in.lines.empty()) return AppError(ErrorKind::NotFound);
         return done(commands::transfers::transfer_stock(state, in));
       }},
      {"export_branch_transfer", 1,
       [&]() -> Status {
         auto in = transfer_lines(any_warehouse());
         if (in.lines.empty()) return AppError(ErrorKind::NotFound);
         // The number counts on within the run, so each file has a name of its own, such as
         // "7-1.qxt". The extension has to be the one the import below looks for.
         const auto file =
             transfer_dir / (std::to_string(seed) + "-" + std::to_string(++export_n) + kDriverTransferExtension);
         return done(commands::transfers::export_branch_transfer(state, "Driver branch", in,
                                                                 ExportPath::from_wire(file.string())));
       }},
      {"import_branch_transfer", 1,
       [&]() -> Status {
         // A file this shop exported and has not booked back yet (booked
         // ones are put aside as they are met).
         std::vector<std::filesystem::path> files;
         for (const auto& e : std::filesystem::directory_iterator(transfer_dir))
           if (e.path().extension() == kDriverTransferExtension) files.push_back(e.path());
         std::shuffle(files.begin(), files.end(), rng);
         for (const auto& f : files) {
           auto source = ReadSource::file(f.string(), services::transfer_file::kTransferSource);
           // A damaged transfer file is a fault and not a refusal, so it ends the run. Passing
           // over it would hide exactly what the crash test is looking for.
           if (!source.ok()) return AppError::internal("unreadable transfer file " + f.string());
           auto file = services::transfer_file::read_transfer_file(*source);
           if (!file.ok()) return AppError::internal("unreadable transfer file " + f.string());
           bool booked = false;
           {
             auto db = state.db.lock();
             // The database decides whether a file was booked, by the id inside the file. A
             // process killed after the import's COMMIT leaves the file under its old name, and
             // the next run still sees here that it has been booked.
             auto n = db.conn().query_int(
                 "SELECT COUNT(*) FROM stock_transfers WHERE kind = 'branch_in' AND file_id = ?1", file->fileId);
             if (!n.ok()) return n.error();
             booked = n->value_or(0) > 0;
           }
           if (booked) {
             std::error_code ec;
             // The rename only saves reading the file again. If it fails the error is dropped, and
             // the file is met and skipped once more at a later import.
             std::filesystem::rename(f, std::filesystem::path(f).replace_extension(".booked"), ec);
             continue;
           }
           // Only the first file not yet booked is imported, which keeps this row to one committed
           // write.
           return done(commands::transfers::import_branch_transfer(
               state, commands::transfers::TransferPath::from_wire(f.string()), any_warehouse()));
         }
         return AppError(ErrorKind::NotFound);
       }},
      {"import_customers", 1,
       [&]() -> Status {
         // A new customer and an update of customer B: both or neither.
         const auto file = data_dir / "driver-customers.csv";
         const std::int64_t n = ++customer_n;
         char phone[16];
         // Seven digits padded with zeros: n = 12 gives "03450000012". The remainder keeps larger
         // numbers within seven digits, and with the final zero byte the text takes 12 of the 16
         // bytes.
         std::snprintf(phone, sizeof phone, "0345%07lld", static_cast<long long>(n % 10000000));
         {
           // The stream closes at the end of the braces, which writes its buffer out before the
           // import opens the file. The file is made anew each time under the same name.
           std::ofstream out(file, std::ios::trunc);
           out << "name,phone,city\n";
           out << "Imported " << n << ',' << phone << ",Driver city\n";
           // Both rows carry the same n, so the stored data shows a half-done import: a customer
           // "Imported 12" must come with "City 12" or a later city on B.
           out << "B,03001110002,City " << n << "\n";
         }
         return done(commands::csv_io::import_customers(state, commands::csv_io::ImportPath::from_wire(file.string())));
       }},
      {"import_products", 1,
       [&]() -> Status {
         const auto file = data_dir / "driver-import.csv";
         {
           std::ofstream out(file, std::ios::trunc);
           out << "code,name,retail_price\n";
           for (int i = 0; i < 2; ++i) {
             const long k = ++import_n;
             // Seed and counter make code and name new for each row: seed 7 gives "IMP7x1" and
             // "Imported 7-1", then "IMP7x2" and "Imported 7-2".
             out << "IMP" << seed << 'x' << k << ",Imported " << seed << '-' << k << ',' << pick(1, 99) << "\n";
           }
         }
         return done(commands::csv_io::import_products(state, commands::csv_io::ImportPath::from_wire(file.string())));
       }},
      {"backup_now", 1, [&]() -> Status { return done(commands::backup::backup_now(state)); }},
      // Job cards and their bills.
      {"save_job_card", 2,
       [&]() -> Status {
         services::jobcards::JobCardInput in;
         const auto& [customer, vehicle] = vehicles[static_cast<std::size_t>(pick(0, vehicles.size() - 1))];
         in.customerId = customer;
         in.vehicleId = vehicle;
         in.odometerKm = pick(1000, 90000);
         in.complaints = "driver";
         if (pick(0, 1) == 1) in.mechanicStaffId = mechanic_id;
         for (auto parts = pick(1, 3); parts > 0; --parts)
           in.parts.push_back({pick_of(shop.variant_ids), test::qty_of(pick(1, 3) * 1000), test::amount_of(pick(100, 5000)), ""});
         for (auto labour = pick(1, 2); labour > 0; --labour) {
           services::jobcards::JobLabour l;
           l.description = "Driver labour";
           if (pick(0, 1) == 1) l.mechanicStaffId = mechanic_id;
           l.hoursMilli = test::qty_of(pick(0, 3000));
           l.amountPaisa = test::amount_of(pick(100, 3000));
           in.labour.push_back(l);
         }
         // One in three rewrites a working card.
         std::optional<std::int64_t> id;
         // With no working card at hand the id stays empty, and the save makes a new card instead
         // of being refused.
         if (pick(0, 2) == 0) id = working_card();
         return done(commands::jobcards::save_job_card(state, id, in));
       }},
      {"job_card_bill", 1,
       [&]() -> Status {
         const auto id = working_card();
         if (!id) return AppError(ErrorKind::NotFound);
         // The bill of a card goes through the same save_invoice as any other sale; only the draft
         // comes from the job card.
         auto draft = commands::jobcards::job_card_draft(state, *id);
         if (!draft.ok()) return draft.error();
         return done(commands::sales::save_invoice(state, *draft));
       }},
      {"cancel_job_card", 1,
       [&]() -> Status {
         const auto id = working_card();
         if (!id) return AppError(ErrorKind::NotFound);
         return done(commands::jobcards::cancel_job_card(state, *id, "driver cancel"));
       }},
      // Shifts.
      {"start_shift", 1, [&]() -> Status { return done(commands::cashbook::start_shift(state)); }},
      {"end_shift", 1,
       [&]() -> Status {
         services::cashbook::EndShiftInput in;
         // This count is used only when no shift is open. The command is called in that case too,
         // so its own answer to ending a shift that was never started is part of the run.
         in.countedPaisa = test::amount_of(pick(0, 100000));
         auto day = commands::cashbook::cash_day(state, std::nullopt);
         if (!day.ok()) return day.error();
         // The shift without an end time is the open one. Its count is set close to the expected
         // cash, off by up to 100 and held at 0 or more, in place of the random one above.
         for (const auto& s : day->shifts)
           if (!s.endedAt) in.countedPaisa = test::amount_of(std::max<std::int64_t>(0, s.expectedPaisa + pick(-100, 100)));
         in.note = "driver";
         return done(commands::cashbook::end_shift(state, in));
       }},
      // Tips.
      {"add_tip", 1,
       [&]() -> Status {
         const auto id = random_row("SELECT id FROM invoices WHERE deleted_at IS NULL ORDER BY random() LIMIT 1");
         if (!id) return AppError(ErrorKind::NotFound);
         return done(commands::cashbook::add_tip(state, *id, mechanic_id, test::amount_of(pick(1, 500))));
       }},
      {"pay_tips", 1, [&]() -> Status { return done(commands::cashbook::pay_tips(state, mechanic_id)); }},
      // Customer accounts: openings, adjustments, taking entries back, and
      // accounts opened and deleted.
      {"add_opening_balance", 1,
       [&]() -> Status {
         const auto customer = live_customer();
         if (!customer) return AppError(ErrorKind::NotFound);
         services::accounts::OpeningInput in;
         in.customerId = *customer;
         // The amount goes either way but is never 0, so both debts and advances are opened.
         in.amountPaisa = test::amount_of(pick(0, 1) == 1 ? pick(1, 5000) : -pick(1, 5000));
         in.asOfDate = "2025-12-31";
         in.note = "driver";
         return done(commands::accounts::add_opening_balance(state, in));
       }},
      {"adjust_balance", 1,
       [&]() -> Status {
         const auto customer = live_customer();
         if (!customer) return AppError(ErrorKind::NotFound);
         services::accounts::AdjustBalanceInput in;
         in.customerId = *customer;
         in.amountPaisa = test::amount_of(pick(0, 1) == 1 ? pick(1, 3000) : -pick(1, 3000));
         in.reason = "driver adjustment";
         return done(commands::accounts::adjust_balance(state, in));
       }},
      {"delete_account_entry", 1,
       [&]() -> Status {
         // Openings and payments have ids of their own in separate tables, so an id alone does not
         // say which entry is meant. An opening goes by this word, a payment by the kind stored in
         // its row.
         std::string kind = "opening";
         std::optional<std::int64_t> id;
         if (pick(0, 1) == 1) {
           id = random_row(
               "SELECT o.id FROM customer_opening_balances o JOIN customers c ON c.id = o.customer_id WHERE "
               "o.deleted_at IS NULL AND c.deleted_at IS NULL ORDER BY random() LIMIT 1");
         } else {
           // Payments that belong to a bill are left out, and so are entries of deleted customers,
           // which leaves entries made directly on a live account.
           id = random_row(
               "SELECT p.id FROM customer_payments p JOIN customers c ON c.id = p.customer_id WHERE p.deleted_at IS "
               "NULL AND p.invoice_id IS NULL AND c.deleted_at IS NULL ORDER BY random() LIMIT 1");
           if (id) {
             auto db = state.db.lock();
             auto k = db.conn().query_text("SELECT kind FROM customer_payments WHERE id = ?1", *id);
             if (!k.ok()) return k.error();
             kind = k->value_or("");
           }
         }
         if (!id) return AppError(ErrorKind::NotFound);
         return done(commands::accounts::delete_account_entry(state, kind, *id, "driver delete"));
       }},
      {"save_customer", 1,
       [&]() -> Status {
         auto data = test::individual(std::string(kDriverCustomer) + " " + std::to_string(seed) + "-" +
                                      std::to_string(++opened_n));
         data.creditLimitPaisa = test::amount_of(1000000000);
         return done(commands::customers::save_customer(state, std::nullopt, data));
       }},
      {"delete_customer", 1,
       [&]() -> Status {
         // The pattern repeats the text of kDriverCustomer and the space that save_customer puts
         // after it. The two must change together, or this would find nothing to delete.
         const auto id = random_row(
             "SELECT id FROM customers WHERE deleted_at IS NULL AND name LIKE 'Driver customer %' ORDER BY random() "
             "LIMIT 1");
         if (!id) return AppError(ErrorKind::NotFound);
         return done(commands::customers::delete_customer(state, *id, "driver delete"));
       }},
  };
  int total_weight = 0;
  for (const auto& w : writers) total_weight += w.weight;
  auto choose = [&]() -> const Writer& {
    // The pick is counted down through the rows until it reaches 0 or less. With weights 6, 2 and
    // 1 at the start of the table, 1 to 6 give save_invoice, 7 and 8 give edit_invoice and 9 gives
    // delete_invoice.
    auto at = pick(1, total_weight);
    for (const auto& w : writers)
      if ((at -= w.weight) <= 0) return w;
    // Not reached while the weights are positive, because the pick is no larger than their sum.
    return writers[0];
  };
  // A closed day refuses the writes that fall in it: the next write reopens it.
  const Writer& close_or_reopen = *std::find_if(std::begin(writers), std::end(writers), [](const Writer& w) {
    return std::string_view(w.name) == "close_or_reopen_day";
  });
  const Writer& backup = *std::find_if(std::begin(writers), std::end(writers), [](const Writer& w) {
    return std::string_view(w.name) == "backup_now";
  });
  // This speaks of the last write only: run clears it first and sets it again only if that write
  // was refused because of a closed day.
  bool day_closed = false;
  // Holds the kinds that went through, not those that were refused. The views point at the literal
  // names in the table, so they stay valid for the whole run.
  std::set<std::string_view> answered;
  // Runs one write and reports it; false when it failed for a reason other
  // than a refusal (the exit status is then in `failed`).
  int failed = 0;
  auto run = [&](const Writer& w) -> bool {
    day_closed = false;
    sign_in();
    if (auto r = w.write(); !r.ok()) {
      if (is_refusal(r.error())) {
        day_closed = r.error().detail() == "errors.dayClosed";
        std::printf("refused %s %s\n", w.name, r.error().detail().c_str());
        std::fflush(stdout);
        return true;
      }
      std::fprintf(stderr, "%s failed: %s\n", w.name, r.error().text().c_str());
      failed = 5;
      return false;
    }
    // The write's own audit entry, read back after its COMMIT (this process
    // is the only writer).
    auto db = state.db.lock();
    // The newest entry is the one this write made, as nothing else writes in between. After
    // start_shift it is the entry of an earlier write, which is why that line also names the
    // shift.
    auto id = db.conn().query_int("SELECT MAX(id) FROM audit_log");
    auto hash = db.conn().query_text("SELECT hash FROM audit_log WHERE id = (SELECT MAX(id) FROM audit_log)");
    if (!id.ok() || !*id || !hash.ok() || !*hash) {
      failed = 6;
      return false;
    }
    std::printf("%s %lld %s", w.name, static_cast<long long>(**id), (*hash)->c_str());
    if (std::string_view(w.name) == "start_shift") {
      // The shift just started is the newest row by the same reasoning, and its id and start time
      // stand in for the audit entry it lacks.
      auto shift = db.conn().query_int("SELECT MAX(id) FROM shifts");
      if (!shift.ok() || !*shift) {
        failed = 6;
        return false;
      }
      auto started = db.conn().query_text("SELECT started_at FROM shifts WHERE id = ?1", **shift);
      if (!started.ok() || !*started) {
        failed = 6;
        return false;
      }
      std::printf(" shift %lld %s", static_cast<long long>(**shift), (*started)->c_str());
    }
    std::printf("\n");
    // The line leaves the process before the next write starts. A kill between COMMIT and this
    // flush can leave a stored write that was not reported, but a reported write has been
    // committed, and that is what a reader of the output can rely on.
    std::fflush(stdout);
    answered.insert(w.name);
    return true;
  };
  for (long n = 1; n <= writes; ++n) {
    // A closed day comes first, then the backup asked for, then chance. On the first turn no write
    // has been refused yet, so the backup is really the first write.
    const Writer& w = day_closed ? close_or_reopen : n == 1 && backup_first ? backup : choose();
    if (!run(w)) return failed;
  }
  if (cover) {
    // Goes on with the kinds of write not yet answered in this run, until
    // each has been (a write refused now, say a tip payment with no tip
    // owed, can go through once other writes have run), then ends the open
    // shift, so the last shift closes after every other write.
    for (int tries = 0; tries < 600 && answered.size() < std::size(writers); ++tries) {
      // The list is built anew on each try and cannot be empty, since the loop goes on only while
      // fewer kinds are answered than the table has.
      std::vector<const Writer*> left;
      for (const auto& w : writers)
        if (!answered.contains(w.name)) left.push_back(&w);
      const Writer& w =
          day_closed ? close_or_reopen
                     : *left[static_cast<std::size_t>(pick(0, static_cast<std::int64_t>(left.size()) - 1))];
      if (!run(w)) return failed;
      // After every fourth try, at 3, 7, 11 and so on, one write of any kind runs as well. It
      // makes the bills, stock or tips that the remaining kinds may be waiting for. It is skipped
      // after a closed day, so that the next try can reopen it.
      if (tries % 4 == 3 && !day_closed && !run(choose())) return failed;
    }
    // The order matters: the start makes sure there is a shift to end, and if one is already open
    // its refusal is harmless, because run returns true for refusals.
    for (const char* last : {"start_shift", "end_shift"}) {
      const Writer& w = *std::find_if(std::begin(writers), std::end(writers),
                                      [&](const Writer& x) { return std::string_view(x.name) == last; });
      if (!run(w)) return failed;
    }
  }
  return 0;
}
