-- Due list speed: what the whole-shop reminder rebuild would change since
-- it last ran. A change to a value the rebuild reads that concerns one
-- customer's reminders (his row, his vehicles' rows, his bills and their
-- lines and payments, his statement's rows, his reminders) marks that
-- customer in `reminder_dirty` (both customers when a row changes hands;
-- for a bill or line also the owner of its vehicle, whose rotation it may
-- carry; for a vehicle also the customers of its bills, whose product
-- reminders read its daily run). A change that concerns everybody (a rule,
-- a business module, a product's name, tyre specs, a payment type's code,
-- a reminder without a customer) bumps `changes`. A whole-shop rebuild
-- stores the count it left in `rebuilt_at` and empties `reminder_dirty`;
-- while the two counts are equal, a rebuild of the marked customers alone
-- makes exactly what a whole-shop rebuild would, and none is needed when
-- none is marked. NULL (a database that has just gained these tables)
-- means never rebuilt. (A mark is inserted only when missing, without a
-- conflict clause, which the statement that fired the trigger would
-- override.)
CREATE TABLE reminder_inputs (
  id         INTEGER PRIMARY KEY CHECK (id = 1),
  changes    INTEGER NOT NULL,
  rebuilt_at INTEGER
);

INSERT INTO reminder_inputs (id, changes, rebuilt_at) VALUES (1, 0, NULL);

CREATE TABLE reminder_dirty (
  customer_id INTEGER PRIMARY KEY
);

-- The credit reminder's promised dates: the few live credit bills that
-- carry one, by customer, instead of every bill of the shop.
CREATE INDEX idx_invoices_promised ON invoices (customer_id, promissory_date)
WHERE promissory_date IS NOT NULL AND deleted_at IS NULL AND credit_paisa > 0;

CREATE TRIGGER reminder_inputs_customers_ai AFTER INSERT ON customers BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT new.id AS id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
END;
CREATE TRIGGER reminder_inputs_customers_ad AFTER DELETE ON customers BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT old.id AS id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
END;
CREATE TRIGGER reminder_inputs_customers_au AFTER UPDATE OF id, deleted_at, is_active, last_visit_date, balance_paisa ON customers
WHEN old.id IS NOT new.id OR old.deleted_at IS NOT new.deleted_at OR old.is_active IS NOT new.is_active OR old.last_visit_date IS NOT new.last_visit_date OR old.balance_paisa IS NOT new.balance_paisa
BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT old.id AS id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT new.id AS id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
END;

CREATE TRIGGER reminder_inputs_vehicles_ai AFTER INSERT ON vehicles BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT new.customer_id AS id UNION SELECT customer_id AS id FROM invoices WHERE vehicle_id = new.id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
END;
CREATE TRIGGER reminder_inputs_vehicles_ad AFTER DELETE ON vehicles BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT old.customer_id AS id UNION SELECT customer_id AS id FROM invoices WHERE vehicle_id = old.id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
END;
CREATE TRIGGER reminder_inputs_vehicles_au AFTER UPDATE OF id, customer_id, deleted_at, is_active, last_visit_date, expected_visit_date, next_due_km, daily_km ON vehicles
WHEN old.id IS NOT new.id OR old.customer_id IS NOT new.customer_id OR old.deleted_at IS NOT new.deleted_at OR old.is_active IS NOT new.is_active OR old.last_visit_date IS NOT new.last_visit_date OR old.expected_visit_date IS NOT new.expected_visit_date OR old.next_due_km IS NOT new.next_due_km OR old.daily_km IS NOT new.daily_km
BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT old.customer_id AS id UNION SELECT customer_id AS id FROM invoices WHERE vehicle_id = old.id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT new.customer_id AS id UNION SELECT customer_id AS id FROM invoices WHERE vehicle_id = new.id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
END;

CREATE TRIGGER reminder_inputs_invoices_ai AFTER INSERT ON invoices BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT new.customer_id AS id UNION SELECT customer_id AS id FROM vehicles WHERE id = new.vehicle_id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
END;
CREATE TRIGGER reminder_inputs_invoices_ad AFTER DELETE ON invoices BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT old.customer_id AS id UNION SELECT customer_id AS id FROM vehicles WHERE id = old.vehicle_id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
END;
CREATE TRIGGER reminder_inputs_invoices_au AFTER UPDATE OF id, customer_id, vehicle_id, business_date, odometer_km, promissory_date, credit_paisa, deleted_at, created_at ON invoices
WHEN old.id IS NOT new.id OR old.customer_id IS NOT new.customer_id OR old.vehicle_id IS NOT new.vehicle_id OR old.business_date IS NOT new.business_date OR old.odometer_km IS NOT new.odometer_km OR old.promissory_date IS NOT new.promissory_date OR old.credit_paisa IS NOT new.credit_paisa OR old.deleted_at IS NOT new.deleted_at OR old.created_at IS NOT new.created_at
BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT old.customer_id AS id UNION SELECT customer_id AS id FROM vehicles WHERE id = old.vehicle_id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT new.customer_id AS id UNION SELECT customer_id AS id FROM vehicles WHERE id = new.vehicle_id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
END;

CREATE TRIGGER reminder_inputs_invoice_items_ai AFTER INSERT ON invoice_items BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT customer_id AS id FROM invoices WHERE id = new.invoice_id UNION SELECT v.customer_id AS id FROM invoices i JOIN vehicles v ON v.id = i.vehicle_id WHERE i.id = new.invoice_id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
END;
CREATE TRIGGER reminder_inputs_invoice_items_ad AFTER DELETE ON invoice_items BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT customer_id AS id FROM invoices WHERE id = old.invoice_id UNION SELECT v.customer_id AS id FROM invoices i JOIN vehicles v ON v.id = i.vehicle_id WHERE i.id = old.invoice_id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
END;
CREATE TRIGGER reminder_inputs_invoice_items_au AFTER UPDATE OF id, invoice_id, product_id, description, reminder_due_date, reminder_due_km ON invoice_items
WHEN old.id IS NOT new.id OR old.invoice_id IS NOT new.invoice_id OR old.product_id IS NOT new.product_id OR old.description IS NOT new.description OR old.reminder_due_date IS NOT new.reminder_due_date OR old.reminder_due_km IS NOT new.reminder_due_km
BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT customer_id AS id FROM invoices WHERE id = old.invoice_id UNION SELECT v.customer_id AS id FROM invoices i JOIN vehicles v ON v.id = i.vehicle_id WHERE i.id = old.invoice_id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT customer_id AS id FROM invoices WHERE id = new.invoice_id UNION SELECT v.customer_id AS id FROM invoices i JOIN vehicles v ON v.id = i.vehicle_id WHERE i.id = new.invoice_id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
END;

CREATE TRIGGER reminder_inputs_invoice_payments_ai AFTER INSERT ON invoice_payments BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT customer_id AS id FROM invoices WHERE id = new.invoice_id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
END;
CREATE TRIGGER reminder_inputs_invoice_payments_ad AFTER DELETE ON invoice_payments BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT customer_id AS id FROM invoices WHERE id = old.invoice_id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
END;
CREATE TRIGGER reminder_inputs_invoice_payments_au AFTER UPDATE OF id, invoice_id, payment_type_id, amount_paisa ON invoice_payments
WHEN old.id IS NOT new.id OR old.invoice_id IS NOT new.invoice_id OR old.payment_type_id IS NOT new.payment_type_id OR old.amount_paisa IS NOT new.amount_paisa
BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT customer_id AS id FROM invoices WHERE id = old.invoice_id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT customer_id AS id FROM invoices WHERE id = new.invoice_id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
END;

CREATE TRIGGER reminder_inputs_customer_opening_balances_ai AFTER INSERT ON customer_opening_balances BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT new.customer_id AS id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
END;
CREATE TRIGGER reminder_inputs_customer_opening_balances_ad AFTER DELETE ON customer_opening_balances BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT old.customer_id AS id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
END;
CREATE TRIGGER reminder_inputs_customer_opening_balances_au AFTER UPDATE OF id, customer_id, as_of_date, created_at, amount_paisa, deleted_at ON customer_opening_balances
WHEN old.id IS NOT new.id OR old.customer_id IS NOT new.customer_id OR old.as_of_date IS NOT new.as_of_date OR old.created_at IS NOT new.created_at OR old.amount_paisa IS NOT new.amount_paisa OR old.deleted_at IS NOT new.deleted_at
BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT old.customer_id AS id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT new.customer_id AS id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
END;

CREATE TRIGGER reminder_inputs_customer_payments_ai AFTER INSERT ON customer_payments BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT new.customer_id AS id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
END;
CREATE TRIGGER reminder_inputs_customer_payments_ad AFTER DELETE ON customer_payments BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT old.customer_id AS id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
END;
CREATE TRIGGER reminder_inputs_customer_payments_au AFTER UPDATE OF id, customer_id, business_date, created_at, kind, amount_paisa, deleted_at ON customer_payments
WHEN old.id IS NOT new.id OR old.customer_id IS NOT new.customer_id OR old.business_date IS NOT new.business_date OR old.created_at IS NOT new.created_at OR old.kind IS NOT new.kind OR old.amount_paisa IS NOT new.amount_paisa OR old.deleted_at IS NOT new.deleted_at
BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT old.customer_id AS id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT new.customer_id AS id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
END;

CREATE TRIGGER reminder_inputs_returns_ai AFTER INSERT ON returns BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT new.customer_id AS id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
END;
CREATE TRIGGER reminder_inputs_returns_ad AFTER DELETE ON returns BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT old.customer_id AS id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
END;
CREATE TRIGGER reminder_inputs_returns_au AFTER UPDATE OF id, customer_id, business_date, created_at, refund_method, total_paisa, deleted_at ON returns
WHEN old.id IS NOT new.id OR old.customer_id IS NOT new.customer_id OR old.business_date IS NOT new.business_date OR old.created_at IS NOT new.created_at OR old.refund_method IS NOT new.refund_method OR old.total_paisa IS NOT new.total_paisa OR old.deleted_at IS NOT new.deleted_at
BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT old.customer_id AS id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT new.customer_id AS id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
END;

CREATE TRIGGER reminder_inputs_exchanges_ai AFTER INSERT ON exchanges BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT customer_id AS id FROM returns WHERE id = new.return_id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
END;
CREATE TRIGGER reminder_inputs_exchanges_ad AFTER DELETE ON exchanges BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT customer_id AS id FROM returns WHERE id = old.return_id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
END;
CREATE TRIGGER reminder_inputs_exchanges_au AFTER UPDATE OF id, return_id, business_date, created_at, settlement, difference_paisa ON exchanges
WHEN old.id IS NOT new.id OR old.return_id IS NOT new.return_id OR old.business_date IS NOT new.business_date OR old.created_at IS NOT new.created_at OR old.settlement IS NOT new.settlement OR old.difference_paisa IS NOT new.difference_paisa
BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT customer_id AS id FROM returns WHERE id = old.return_id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT customer_id AS id FROM returns WHERE id = new.return_id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
END;

CREATE TRIGGER reminder_inputs_payment_types_ai AFTER INSERT ON payment_types BEGIN UPDATE reminder_inputs SET changes = changes + 1 WHERE id = 1; END;
CREATE TRIGGER reminder_inputs_payment_types_ad AFTER DELETE ON payment_types BEGIN UPDATE reminder_inputs SET changes = changes + 1 WHERE id = 1; END;
CREATE TRIGGER reminder_inputs_payment_types_au AFTER UPDATE OF id, code ON payment_types
WHEN old.id IS NOT new.id OR old.code IS NOT new.code
BEGIN UPDATE reminder_inputs SET changes = changes + 1 WHERE id = 1; END;

CREATE TRIGGER reminder_inputs_products_ai AFTER INSERT ON products BEGIN UPDATE reminder_inputs SET changes = changes + 1 WHERE id = 1; END;
CREATE TRIGGER reminder_inputs_products_ad AFTER DELETE ON products BEGIN UPDATE reminder_inputs SET changes = changes + 1 WHERE id = 1; END;
CREATE TRIGGER reminder_inputs_products_au AFTER UPDATE OF id, name ON products
WHEN old.id IS NOT new.id OR old.name IS NOT new.name
BEGIN UPDATE reminder_inputs SET changes = changes + 1 WHERE id = 1; END;

CREATE TRIGGER reminder_inputs_tyre_specs_ai AFTER INSERT ON tyre_specs BEGIN UPDATE reminder_inputs SET changes = changes + 1 WHERE id = 1; END;
CREATE TRIGGER reminder_inputs_tyre_specs_ad AFTER DELETE ON tyre_specs BEGIN UPDATE reminder_inputs SET changes = changes + 1 WHERE id = 1; END;
CREATE TRIGGER reminder_inputs_tyre_specs_au AFTER UPDATE OF product_id ON tyre_specs
WHEN old.product_id IS NOT new.product_id
BEGIN UPDATE reminder_inputs SET changes = changes + 1 WHERE id = 1; END;

CREATE TRIGGER reminder_inputs_reminder_rules_ai AFTER INSERT ON reminder_rules BEGIN UPDATE reminder_inputs SET changes = changes + 1 WHERE id = 1; END;
CREATE TRIGGER reminder_inputs_reminder_rules_ad AFTER DELETE ON reminder_rules BEGIN UPDATE reminder_inputs SET changes = changes + 1 WHERE id = 1; END;
CREATE TRIGGER reminder_inputs_reminder_rules_au AFTER UPDATE OF kind, is_enabled, interval_days, interval_km, threshold_paisa, min_age_days ON reminder_rules
WHEN old.kind IS NOT new.kind OR old.is_enabled IS NOT new.is_enabled OR old.interval_days IS NOT new.interval_days OR old.interval_km IS NOT new.interval_km OR old.threshold_paisa IS NOT new.threshold_paisa OR old.min_age_days IS NOT new.min_age_days
BEGIN UPDATE reminder_inputs SET changes = changes + 1 WHERE id = 1; END;

CREATE TRIGGER reminder_inputs_business_modules_ai AFTER INSERT ON business_modules BEGIN UPDATE reminder_inputs SET changes = changes + 1 WHERE id = 1; END;
CREATE TRIGGER reminder_inputs_business_modules_ad AFTER DELETE ON business_modules BEGIN UPDATE reminder_inputs SET changes = changes + 1 WHERE id = 1; END;
CREATE TRIGGER reminder_inputs_business_modules_au AFTER UPDATE OF module, enabled ON business_modules
WHEN old.module IS NOT new.module OR old.enabled IS NOT new.enabled
BEGIN UPDATE reminder_inputs SET changes = changes + 1 WHERE id = 1; END;

-- The schedule itself: a row inserted, deleted, moved, redated or reopened
-- (dismissing one changes nothing a rebuild would undo).
CREATE TRIGGER reminder_inputs_reminder_schedule_ai AFTER INSERT ON reminder_schedule BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT new.customer_id AS id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
  UPDATE reminder_inputs SET changes = changes + 1 WHERE id = 1 AND new.customer_id IS NULL;
END;
CREATE TRIGGER reminder_inputs_reminder_schedule_ad AFTER DELETE ON reminder_schedule BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT old.customer_id AS id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
  UPDATE reminder_inputs SET changes = changes + 1 WHERE id = 1 AND old.customer_id IS NULL;
END;
CREATE TRIGGER reminder_inputs_reminder_schedule_au AFTER UPDATE OF kind, customer_id, vehicle_id, due_date, due_km, amount_paisa, source_key, status ON reminder_schedule
WHEN old.kind IS NOT new.kind OR old.customer_id IS NOT new.customer_id OR old.vehicle_id IS NOT new.vehicle_id OR old.due_date IS NOT new.due_date OR old.due_km IS NOT new.due_km OR old.amount_paisa IS NOT new.amount_paisa OR old.source_key IS NOT new.source_key
  OR (old.status IS NOT new.status AND new.status <> 'dismissed')
BEGIN
  INSERT INTO reminder_dirty (customer_id) SELECT id FROM (SELECT old.customer_id AS id UNION SELECT new.customer_id AS id) WHERE id IS NOT NULL
    AND id NOT IN (SELECT customer_id FROM reminder_dirty);
  UPDATE reminder_inputs SET changes = changes + 1 WHERE id = 1 AND (old.customer_id IS NULL OR new.customer_id IS NULL);
END;
