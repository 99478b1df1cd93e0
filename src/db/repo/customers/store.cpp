// The customer and vehicle rows: writers, loaders, the plate look-up and the
// re-pointing of a merged customer.
#include <array>

#include "core/ulid.h"
#include "core/phone.h"
#include "core/plate.h"
#include "db/repo/customers/customers.h"

namespace qalix::db::customers {

// A stored customer's discount and credit limit, read back into the form that
// saves them (see StoredKey): defined here alone, so no other file holds it.
struct StoredCustomers {
  // The value read_customer passes as the first argument to CustomerDiscount::from_stored and
  // stored_amount when it turns the stored discount and credit limit back into typed amounts.
  static constexpr StoredKey key() { return {}; }
};

namespace {

// The column order is a contract with read_customer, which reads by position from 0 (id) to 22
// (created_at): a column put in the middle shifts every index after it. The text ends in its WHERE
// clause so that a variant can append a further condition.
#define QX_CUSTOMER_COLUMNS                                                                                 \
  "SELECT id, kind, name, company_name, phone, phone2, email, address, area, city, cnic, ntn, gst_number, "  \
  "sales_person_id, discount_kind, max_discount_value, credit_limit_paisa, notes, is_active, balance_paisa, " \
  "first_visit_date, last_visit_date, created_at FROM customers WHERE id = ?1"
// Also leaves out merged customers, because merge_customer_into sets deleted_at on the row it
// folds in.
constexpr std::string_view kLoadLive = QX_CUSTOMER_COLUMNS " AND deleted_at IS NULL";
constexpr std::string_view kLoadAny = QX_CUSTOMER_COLUMNS;
#undef QX_CUSTOMER_COLUMNS

// read_vehicle_row reads these sixteen columns as positions 0 to 15. A query may add its own
// columns only after them, as kFindPlate does with the owner's name at 16; a new column here moves
// that index too.
#define QX_VEHICLE_COLUMNS                                                                                   \
  "v.id, v.customer_id, v.reg_no, v.vehicle_type, v.make, v.model, v.model_year, v.color, v.last_odometer_km, " \
  "v.interval_km, v.notes, v.is_active, v.daily_km, v.next_due_km, v.expected_visit_date, v.last_visit_date"
constexpr std::string_view kVehiclesOf =
    "SELECT " QX_VEHICLE_COLUMNS " FROM vehicles v WHERE v.customer_id = ?1 AND v.deleted_at IS NULL ORDER BY v.id";
constexpr std::string_view kLoadVehicle =
    "SELECT " QX_VEHICLE_COLUMNS " FROM vehicles v WHERE v.id = ?1 AND v.deleted_at IS NULL";
// The owner's deleted_at is deliberately not part of the condition. The inner join still needs the
// owner's row to exist, so a vehicle without one gives no hit.
constexpr std::string_view kFindPlate =
    "SELECT " QX_VEHICLE_COLUMNS ", c.name AS owner FROM vehicles v JOIN customers c ON c.id = v.customer_id "
    "WHERE v.vehicle_key = ?1 AND v.deleted_at IS NULL";
#undef QX_VEHICLE_COLUMNS

// The rows these tables hold for a customer move with it when it is merged.
// The names are fixed here; nothing typed reaches these texts.
constexpr std::array<std::string_view, 11> kRepoint = {
    "UPDATE vehicles SET customer_id = ?1 WHERE customer_id = ?2",
    "UPDATE invoices SET customer_id = ?1 WHERE customer_id = ?2",
    "UPDATE returns SET customer_id = ?1 WHERE customer_id = ?2",
    "UPDATE customer_payments SET customer_id = ?1 WHERE customer_id = ?2",
    "UPDATE customer_opening_balances SET customer_id = ?1 WHERE customer_id = ?2",
    "UPDATE coupons SET customer_id = ?1 WHERE customer_id = ?2",
    "UPDATE coupon_redemptions SET customer_id = ?1 WHERE customer_id = ?2",
    "UPDATE warranties SET customer_id = ?1 WHERE customer_id = ?2",
    "UPDATE memberships SET customer_id = ?1 WHERE customer_id = ?2",
    "UPDATE reminder_schedule SET customer_id = ?1 WHERE customer_id = ?2",
    "UPDATE job_cards SET customer_id = ?1 WHERE customer_id = ?2",
};

// Reads the row the statement stands on, so the caller must have had a true step() first. The
// statement must select QX_VEHICLE_COLUMNS from position 0. Columns that may be NULL go through
// the opt_ readers and stay absent instead of becoming 0 or an empty text.
Result<Vehicle> read_vehicle_row(const Stmt& st) {
  Vehicle v;
  v.id = QX_TRY(st.int_at(0));
  v.data.customerId = QX_TRY(st.int_at(1));
  v.data.regNo = QX_TRY(st.text_at(2));
  v.data.vehicleType = parse_vehicle_type(QX_TRY(st.text_at(3)));
  v.data.make = QX_TRY(st.text_at(4));
  v.data.model = QX_TRY(st.text_at(5));
  v.data.modelYear = QX_TRY(st.opt_int_at(6));
  v.data.color = QX_TRY(st.text_at(7));
  v.data.lastOdometerKm = QX_TRY(st.opt_int_at(8));
  v.data.intervalKm = QX_TRY(st.opt_int_at(9));
  v.data.notes = QX_TRY(st.text_at(10));
  v.data.isActive = QX_TRY(st.flag_at(11));
  v.dailyKm = QX_TRY(st.opt_int_at(12));
  v.nextDueKm = QX_TRY(st.opt_int_at(13));
  v.expectedVisitDate = QX_TRY(st.opt_text_at(14));
  v.lastVisitDate = QX_TRY(st.opt_text_at(15));
  return v;
}

// Shared body of load_customer and load_customer_any, which differ just in the SQL passed. The
// customer is read in an inner scope, so its statement is gone before the vehicles are queried.
// Vehicles are filtered by their own deleted_at in both cases; a customer folded in by
// merge_customer_into has handed its vehicles over, so its list comes back empty unless new ones
// were added.
Result<CustomerDetail> read_customer(Connection& conn, std::string_view sql, std::int64_t id) {
  CustomerDetail c;
  {
    auto st = QX_TRY(conn.prepare(sql));
    st.bind(1, id);
    if (!QX_TRY(st.step())) return AppError(ErrorKind::NotFound);
    c.id = QX_TRY(st.int_at(0));
    auto& d = c.data;
    d.kind = parse_customer_kind(QX_TRY(st.text_at(1)));
    d.name = QX_TRY(st.text_at(2));
    d.companyName = QX_TRY(st.text_at(3));
    d.phone = QX_TRY(st.text_at(4));
    d.phone2 = QX_TRY(st.text_at(5));
    d.email = QX_TRY(st.text_at(6));
    d.address = QX_TRY(st.text_at(7));
    d.area = QX_TRY(st.text_at(8));
    d.city = QX_TRY(st.text_at(9));
    d.cnic = QX_TRY(st.text_at(10));
    d.ntn = QX_TRY(st.text_at(11));
    d.gstNumber = QX_TRY(st.text_at(12));
    d.salesPersonId = QX_TRY(st.opt_int_at(13));
    const DiscountLimitKind kind = parse_discount_kind(QX_TRY(st.text_at(14)));
    // Kind and value sit in two columns but form one amount, so they are rebuilt together.
    d.discount = CustomerDiscount::from_stored(StoredCustomers::key(), kind, QX_TRY(st.int_at(15)));
    // The amount type is taken from the field itself, so the limit is read back as whatever type
    // CustomerData declares.
    d.creditLimitPaisa = stored_amount<decltype(d.creditLimitPaisa)::value_type>(
        StoredCustomers::key(), QX_TRY(st.opt_int_at(16)));
    d.notes = QX_TRY(st.text_at(17));
    d.isActive = QX_TRY(st.flag_at(18));
    c.balancePaisa = QX_TRY(st.int_at(19));
    c.firstVisitDate = QX_TRY(st.opt_text_at(20));
    c.lastVisitDate = QX_TRY(st.opt_text_at(21));
    c.createdAt = QX_TRY(st.text_at(22));
  }
  auto st = QX_TRY(conn.prepare(kVehiclesOf));
  st.bind(1, id);
  while (QX_TRY(st.step())) c.vehicles.push_back(QX_TRY(read_vehicle_row(st)));
  return c;
}

// An odometer of 42000 km with an interval of 5000 km gives 47000. With either figure absent there
// is no due reading, and the writers then store NULL, which on an update clears an earlier value.
std::optional<std::int64_t> next_due_km(const VehicleData& d) {
  if (d.lastOdometerKm && d.intervalKm) return *d.lastOdometerKm + *d.intervalKm;
  return std::nullopt;
}

}  // namespace

// Reading never fails on an unknown text, but the fallback is not neutral: once such a customer is
// loaded and saved again, update_customer writes "individual" over the old text.
CustomerKind parse_customer_kind(std::string_view text) {
  return wire::enum_from_text<CustomerKind>(text).value_or(CustomerKind::individual);
}

// The second argument names the same kind that parse_customer_kind falls back to; keep the two in
// step.
const char* customer_kind_text(CustomerKind k) { return wire::enum_c_text(k, "individual"); }

VehicleType parse_vehicle_type(std::string_view text) {
  return wire::enum_from_text<VehicleType>(text).value_or(VehicleType::car);
}

const char* vehicle_type_text(VehicleType t) { return wire::enum_c_text(t, "car"); }

Result<std::int64_t> insert_customer(Connection& conn, const CustomerData& d, const WriteStamp& w) {
  // Must use the same phone rules as find_customers and the phone-key look-ups, which compare
  // against this column for equality; a key made under other rules would not be found. The second
  // phone gets no key.
  const std::string key = phone::normalize_phone(d.phone, w.pk).key;
  // The creation and update columns share ?21 and ?22, so a new row starts with both pairs equal.
  // Balance, visit dates and merge marks are not listed and take the table's defaults.
  QX_CHECK(conn.execute(
      "INSERT INTO customers (uuid, kind, name, company_name, phone, phone_key, phone2, email, address, area, city, "
      "cnic, ntn, gst_number, sales_person_id, discount_kind, max_discount_value, credit_limit_paisa, notes, "
      "is_active, created_at, updated_at, created_by, updated_by) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?21, "
      "?22, ?22)",
      new_ulid(), customer_kind_text(d.kind), d.name, d.companyName, d.phone, key, d.phone2, d.email, d.address,
      d.area, d.city, d.cnic, d.ntn, d.gstNumber, d.salesPersonId, discount_kind_text(d.discount.kind()),
      d.discount.value(), d.creditLimitPaisa, d.notes, d.isActive, w.at, w.user_id));
  // Valid just after the insert: another insert on this connection in between would change the
  // answer, which is why the caller's lock matters.
  return conn.last_insert_rowid();
}

Status update_customer(Connection& conn, std::int64_t id, const CustomerData& d, const WriteStamp& w) {
  // Derived again on every update, so the key follows a changed phone and also a change of the
  // phone rules.
  const std::string key = phone::normalize_phone(d.phone, w.pk).key;
  QX_CHECK(conn.execute(
      "UPDATE customers SET kind = ?2, name = ?3, company_name = ?4, phone = ?5, phone_key = ?6, phone2 = ?7, "
      "email = ?8, address = ?9, area = ?10, city = ?11, cnic = ?12, ntn = ?13, gst_number = ?14, "
      "sales_person_id = ?15, discount_kind = ?16, max_discount_value = ?17, credit_limit_paisa = ?18, "
      "notes = ?19, is_active = ?20, updated_at = ?21, updated_by = ?22 WHERE id = ?1 AND deleted_at IS NULL",
      id, customer_kind_text(d.kind), d.name, d.companyName, d.phone, key, d.phone2, d.email, d.address, d.area,
      d.city, d.cnic, d.ntn, d.gstNumber, d.salesPersonId, discount_kind_text(d.discount.kind()), d.discount.value(),
      d.creditLimitPaisa, d.notes, d.isActive, w.at, w.user_id));
  // SQLite counts matched rows even when the new values equal the old ones, so zero means that no
  // live row has the id, not that nothing differed.
  if (conn.changes() == 0) return AppError(ErrorKind::NotFound);
  return {};
}

Result<CustomerDetail> load_customer(Connection& conn, std::int64_t id) { return read_customer(conn, kLoadLive, id); }

Result<CustomerDetail> load_customer_any(Connection& conn, std::int64_t id) { return read_customer(conn, kLoadAny, id); }

Result<bool> is_active_staff(Connection& conn, std::int64_t id) {
  // EXISTS yields one row holding 0 or 1, so an unknown id gives false rather than NotFound.
  auto found = QX_TRY(
      conn.query_int("SELECT EXISTS(SELECT 1 FROM staff WHERE id = ?1 AND deleted_at IS NULL AND is_active = 1)", id));
  return found.value_or(0) != 0;
}

// Sets the figure as given and does not add to it. An id without a row changes nothing and is not
// reported as an error.
Status store_customer_balance(Connection& conn, std::int64_t id, std::int64_t balance_paisa, std::string_view at) {
  return conn.execute("UPDATE customers SET balance_paisa = ?2, updated_at = ?3 WHERE id = ?1", id, balance_paisa, at);
}

// Holds the editable data alone, not the balance or visit dates. The 17 fields make 18 keys
// because the discount travels as discountKind and maxDiscountValue.
wire::json customer_audit_image(const CustomerData& d) { return wire::to_json(d); }

Result<Vehicle> load_vehicle(Connection& conn, std::int64_t id) {
  auto st = QX_TRY(conn.prepare(kLoadVehicle));
  st.bind(1, id);
  if (!QX_TRY(st.step())) return AppError(ErrorKind::NotFound);
  return read_vehicle_row(st);
}

Result<std::optional<PlateHit>> find_vehicle_by_plate(Connection& conn, std::string_view typed) {
  auto st = QX_TRY(conn.prepare(kFindPlate));
  // The typed text goes through the same normalisation as the stored plate, so both sides of the
  // comparison have the same form.
  st.bind(1, plate::normalize_plate(typed).key);
  // No match is an ordinary answer here, an empty optional, unlike load_vehicle, which returns
  // NotFound.
  if (!QX_TRY(st.step())) return std::optional<PlateHit>{};
  auto vehicle = QX_TRY(read_vehicle_row(st));
  // Position 16 is the owner column that kFindPlate appends after the shared vehicle columns.
  return std::optional<PlateHit>(PlateHit{std::move(vehicle), QX_TRY(st.text_at(16))});
}

Result<std::int64_t> insert_vehicle(Connection& conn, const VehicleData& d, std::string_view at,
                                    std::int64_t user_id) {
  const auto plate = plate::normalize_plate(d.regNo);
  // The plate is stored as normalised, not as typed, and next_due_km is worked out here from the
  // data. ?15 and ?16 each fill both the creation and the update column.
  QX_CHECK(conn.execute(
      "INSERT INTO vehicles (uuid, customer_id, reg_no, vehicle_key, vehicle_type, make, model, model_year, color, "
      "last_odometer_km, interval_km, next_due_km, notes, is_active, created_at, updated_at, created_by, updated_by) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?15, ?16, ?16)",
      new_ulid(), d.customerId, plate.reg_no, plate.key, vehicle_type_text(d.vehicleType), d.make, d.model,
      d.modelYear, d.color, d.lastOdometerKm, d.intervalKm, next_due_km(d), d.notes, d.isActive, at, user_id));
  return conn.last_insert_rowid();
}

Status update_vehicle(Connection& conn, std::int64_t id, const VehicleData& d, std::string_view at,
                      std::int64_t user_id) {
  const auto plate = plate::normalize_plate(d.regNo);
  // customer_id is among the rewritten columns, so this can also move the vehicle to another
  // owner. next_due_km is calculated afresh from the odometer and interval passed in.
  QX_CHECK(conn.execute(
      "UPDATE vehicles SET customer_id = ?2, reg_no = ?3, vehicle_key = ?4, vehicle_type = ?5, make = ?6, model = ?7, "
      "model_year = ?8, color = ?9, last_odometer_km = ?10, interval_km = ?11, next_due_km = ?12, notes = ?13, "
      "is_active = ?14, updated_at = ?15, updated_by = ?16 WHERE id = ?1 AND deleted_at IS NULL",
      id, d.customerId, plate.reg_no, plate.key, vehicle_type_text(d.vehicleType), d.make, d.model, d.modelYear,
      d.color, d.lastOdometerKm, d.intervalKm, next_due_km(d), d.notes, d.isActive, at, user_id));
  if (conn.changes() == 0) return AppError(ErrorKind::NotFound);
  return {};
}

wire::json vehicle_audit_image(const VehicleData& d) { return wire::to_json(d); }

Result<MergedImage> merge_customer_into(Connection& conn, std::int64_t keep_id, std::int64_t merged_id,
                                        std::string_view at, std::int64_t user_id, std::string_view reason) {
  // Loaded before anything is changed: it proves the customer is live and keeps the name, phone
  // and balance for the returned image, since the last step zeroes the balance. The two ids must
  // differ, because that step marks the row of merged_id deleted.
  const CustomerDetail merged = QX_TRY(load_customer(conn, merged_id));
  // Each text takes the kept id as ?1 and the merged id as ?2, and moves deleted rows as well as
  // live ones. A failure here or later returns with earlier changes already made, so the caller
  // must roll its transaction back.
  for (auto sql : kRepoint) QX_CHECK(conn.execute(sql, keep_id, merged_id));

  // Loyalty: the kept customer takes the duplicate's account whole when it
  // has none; otherwise the duplicate's postings and points join the kept
  // account (which keeps its own card) and the emptied account goes.
  {
    auto st = QX_TRY(conn.prepare("SELECT id, points_balance FROM loyalty_accounts WHERE customer_id = ?1"));
    st.bind(1, merged_id);
    if (QX_TRY(st.step())) {
      const std::int64_t account = QX_TRY(st.int_at(0));
      const std::int64_t points = QX_TRY(st.int_at(1));
      // Decides between handing the account over and combining the two.
      auto kept = QX_TRY(conn.query_int("SELECT id FROM loyalty_accounts WHERE customer_id = ?1", keep_id));
      if (!kept) {
        QX_CHECK(conn.execute("UPDATE loyalty_accounts SET customer_id = ?1, updated_at = ?3 WHERE id = ?2", keep_id,
                              account, at));
      } else {
        // Postings move before the account is deleted, so none is left pointing at a removed
        // account. Balances of 120 and 30 points then become 150 on the kept account.
        QX_CHECK(conn.execute("UPDATE loyalty_transactions SET account_id = ?1 WHERE account_id = ?2", *kept, account));
        QX_CHECK(conn.execute(
            "UPDATE loyalty_accounts SET points_balance = points_balance + ?2, updated_at = ?3 WHERE id = ?1", *kept,
            points, at));
        QX_CHECK(conn.execute("DELETE FROM loyalty_accounts WHERE id = ?1", account));
      }
    }
  }

  // The balance is carried, not recomputed: the rows it sums moved above.
  const auto kept_balance = QX_TRY(conn.query_int("SELECT balance_paisa FROM customers WHERE id = ?1", keep_id));
  std::int64_t carried = 0;
  // The first test of keep_id's own row. It checks that the row exists, not that it is live, and
  // comes after the re-pointing, so this error too relies on the caller's rollback.
  if (!kept_balance) return AppError(ErrorKind::NotFound);
  // Added here rather than in SQL, because SQLite turns an overflowing integer sum into a
  // floating-point number instead of failing. A kept balance of 15000 and a merged one of -4000
  // carry 11000.
  if (__builtin_add_overflow(*kept_balance, merged.balancePaisa, &carried))
    return AppError::internal("balance overflow");
  // Both rows still hold their own dates at this point. The aggregate MIN and MAX skip NULL, so a
  // kept customer without visits takes the other's dates, and two without visits stay NULL.
  QX_CHECK(conn.execute(
      "UPDATE customers SET balance_paisa = ?5, "
      "first_visit_date = (SELECT MIN(d) FROM (SELECT first_visit_date AS d FROM customers WHERE id IN (?1, ?2))), "
      "last_visit_date = (SELECT MAX(d) FROM (SELECT last_visit_date AS d FROM customers WHERE id IN (?1, ?2))), "
      "updated_at = ?3, updated_by = ?4 WHERE id = ?1",
      keep_id, merged_id, at, user_id, carried));
  // Zeroing the balance keeps the carried amount from being counted on two rows. With deleted_at
  // set, the row drops out of load_customer, the search and the phone-key look-ups, while
  // load_customer_any still finds it.
  QX_CHECK(conn.execute(
      "UPDATE customers SET merged_into_id = ?1, balance_paisa = 0, deleted_at = ?3, deleted_by = ?4, "
      "delete_reason = ?5 WHERE id = ?2",
      keep_id, merged_id, at, user_id, reason));
  return MergedImage{merged.id, merged.data.name, merged.data.phone, merged.balancePaisa};
}

// ---- visits written by a sale ----

Status record_vehicle_visit(Connection& conn, std::int64_t vehicle_id, std::int64_t invoice_id,
                            const VehicleVisit& v, std::string_view at, std::int64_t user_id) {
  // The bill's lines must be stored first, as the oil is looked up from them; a bill without an
  // oil line keeps the previous variant. The visit date is overwritten without comparing it to the
  // stored one, so it can move back; vehicle_has_later_bill tells whether a newer bill exists.
  return conn.execute(
      "UPDATE vehicles SET last_visit_date = ?2, last_odometer_km = COALESCE(?3, last_odometer_km), "
      "interval_km = COALESCE(?4, interval_km), next_due_km = COALESCE(?5, next_due_km), "
      "expected_visit_date = COALESCE(?6, expected_visit_date), daily_km = COALESCE(?7, daily_km), "
      "last_oil_variant_id = COALESCE((SELECT it.variant_id FROM invoice_items it JOIN products p ON p.id = "
      "it.product_id WHERE it.invoice_id = ?8 AND p.oil_grade <> '' ORDER BY it.line_no LIMIT 1), "
      "last_oil_variant_id), updated_at = ?9, updated_by = ?10 WHERE id = ?1",
      vehicle_id, v.business_date, v.odometer_km, v.interval_km, v.next_due_km, v.expected_visit_date, v.daily_km,
      invoice_id, at, user_id);
}

Result<bool> vehicle_has_later_bill(Connection& conn, std::int64_t vehicle_id, std::int64_t invoice_id,
                                    std::string_view business_date) {
  // For bill 40 of 10 May, bill 41 of the same day counts as later, and so does bill 39 if dated
  // 11 May; bill 39 of 10 May does not.
  auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM invoices WHERE vehicle_id = ?1 AND deleted_at IS NULL AND id <> ?2 "
      "AND (business_date > ?3 OR (business_date = ?3 AND id > ?2)))",
      vehicle_id, invoice_id, business_date));
  return v.value_or(0) != 0;
}

Status replace_invoice_mileage(Connection& conn, std::int64_t vehicle_id, std::int64_t invoice_id,
                               std::optional<std::int64_t> odometer_km, std::string_view business_date,
                               std::string_view at) {
  // Deletes by bill and not by vehicle, so a reading logged under another vehicle goes too when
  // the bill has changed vehicles. Deleting first also means that saving a bill twice leaves one
  // reading, not two.
  QX_CHECK(conn.execute("DELETE FROM vehicle_mileage_log WHERE source_type = 'invoice' AND source_id = ?1",
                        invoice_id));
  if (!odometer_km) return {};
  return conn.execute(
      "INSERT INTO vehicle_mileage_log (vehicle_id, business_date, odometer_km, source_type, source_id, created_at) "
      "VALUES (?1, ?2, ?3, 'invoice', ?4, ?5)",
      vehicle_id, business_date, *odometer_km, invoice_id, at);
}

Status record_customer_visit(Connection& conn, std::int64_t customer_id, std::string_view business_date) {
  // SQLite's two-argument MAX gives NULL if either side is NULL, hence the inner COALESCE for a
  // first visit. With a last visit of 10 May, a bill dated 3 May leaves it at 10 May; the first
  // visit, once set, does not move even for an earlier date.
  return conn.execute(
      "UPDATE customers SET first_visit_date = COALESCE(first_visit_date, ?2), "
      "last_visit_date = MAX(COALESCE(last_visit_date, ?2), ?2) WHERE id = ?1",
      customer_id, business_date);
}

}  // namespace qalix::db::customers
