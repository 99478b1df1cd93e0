-- Customer balance speed: what each customer's live bills put on the account
-- (each bill's credit and its store-credit payments), kept by the triggers
-- below, so the balance a bill reads and refreshes does not sum every bill
-- the customer ever had.
CREATE TABLE customer_bill_credit (
  customer_id INTEGER PRIMARY KEY,
  paisa       INTEGER NOT NULL
);

INSERT INTO customer_bill_credit (customer_id, paisa)
SELECT i.customer_id, SUM(i.credit_paisa) + COALESCE(SUM((SELECT SUM(p.amount_paisa) FROM invoice_payments p
  JOIN payment_types t ON t.id = p.payment_type_id WHERE p.invoice_id = i.id AND t.code = 'store_credit')), 0)
FROM invoices i WHERE i.customer_id IS NOT NULL AND i.deleted_at IS NULL GROUP BY i.customer_id;

CREATE TRIGGER customer_bill_credit_ai AFTER INSERT ON invoices
WHEN new.customer_id IS NOT NULL AND new.deleted_at IS NULL
BEGIN
  INSERT INTO customer_bill_credit (customer_id, paisa)
  SELECT new.customer_id, new.credit_paisa + COALESCE((SELECT SUM(p.amount_paisa) FROM invoice_payments p
    JOIN payment_types t ON t.id = p.payment_type_id WHERE p.invoice_id = new.id AND t.code = 'store_credit'), 0)
  WHERE true
  ON CONFLICT (customer_id) DO UPDATE SET paisa = paisa + excluded.paisa;
END;

CREATE TRIGGER customer_bill_credit_ad AFTER DELETE ON invoices
WHEN old.customer_id IS NOT NULL AND old.deleted_at IS NULL
BEGIN
  UPDATE customer_bill_credit SET paisa = paisa - old.credit_paisa - COALESCE((SELECT SUM(p.amount_paisa)
    FROM invoice_payments p JOIN payment_types t ON t.id = p.payment_type_id WHERE p.invoice_id = old.id
    AND t.code = 'store_credit'), 0)
  WHERE customer_id = old.customer_id;
END;

CREATE TRIGGER customer_bill_credit_au AFTER UPDATE OF id, customer_id, deleted_at, credit_paisa ON invoices
BEGIN
  UPDATE customer_bill_credit SET paisa = paisa - old.credit_paisa - COALESCE((SELECT SUM(p.amount_paisa)
    FROM invoice_payments p JOIN payment_types t ON t.id = p.payment_type_id WHERE p.invoice_id = old.id
    AND t.code = 'store_credit'), 0)
  WHERE customer_id = old.customer_id AND old.deleted_at IS NULL;
  INSERT INTO customer_bill_credit (customer_id, paisa)
  SELECT new.customer_id, new.credit_paisa + COALESCE((SELECT SUM(p.amount_paisa) FROM invoice_payments p
    JOIN payment_types t ON t.id = p.payment_type_id WHERE p.invoice_id = new.id AND t.code = 'store_credit'), 0)
  WHERE new.customer_id IS NOT NULL AND new.deleted_at IS NULL
  ON CONFLICT (customer_id) DO UPDATE SET paisa = paisa + excluded.paisa;
END;

CREATE TRIGGER customer_bill_credit_pi AFTER INSERT ON invoice_payments
BEGIN
  INSERT INTO customer_bill_credit (customer_id, paisa)
  SELECT i.customer_id, new.amount_paisa FROM invoices i, payment_types t
  WHERE i.id = new.invoice_id AND i.customer_id IS NOT NULL AND i.deleted_at IS NULL
    AND t.id = new.payment_type_id AND t.code = 'store_credit'
  ON CONFLICT (customer_id) DO UPDATE SET paisa = paisa + excluded.paisa;
END;

CREATE TRIGGER customer_bill_credit_pd AFTER DELETE ON invoice_payments
BEGIN
  UPDATE customer_bill_credit SET paisa = paisa - old.amount_paisa
  WHERE customer_id = (SELECT customer_id FROM invoices WHERE id = old.invoice_id AND deleted_at IS NULL)
    AND EXISTS (SELECT 1 FROM payment_types WHERE id = old.payment_type_id AND code = 'store_credit');
END;

CREATE TRIGGER customer_bill_credit_pu AFTER UPDATE OF invoice_id, payment_type_id, amount_paisa ON invoice_payments
BEGIN
  UPDATE customer_bill_credit SET paisa = paisa - old.amount_paisa
  WHERE customer_id = (SELECT customer_id FROM invoices WHERE id = old.invoice_id AND deleted_at IS NULL)
    AND EXISTS (SELECT 1 FROM payment_types WHERE id = old.payment_type_id AND code = 'store_credit');
  INSERT INTO customer_bill_credit (customer_id, paisa)
  SELECT i.customer_id, new.amount_paisa FROM invoices i, payment_types t
  WHERE i.id = new.invoice_id AND i.customer_id IS NOT NULL AND i.deleted_at IS NULL
    AND t.id = new.payment_type_id AND t.code = 'store_credit'
  ON CONFLICT (customer_id) DO UPDATE SET paisa = paisa + excluded.paisa;
END;

-- A payment type taking or giving up the store-credit code changes which
-- payments count: every total is summed again.
CREATE TRIGGER customer_bill_credit_tu AFTER UPDATE OF code ON payment_types
WHEN old.code IS NOT new.code AND 'store_credit' IN (old.code, new.code)
BEGIN
  DELETE FROM customer_bill_credit;
  INSERT INTO customer_bill_credit (customer_id, paisa)
  SELECT i.customer_id, SUM(i.credit_paisa) + COALESCE(SUM((SELECT SUM(p.amount_paisa) FROM invoice_payments p
    JOIN payment_types t ON t.id = p.payment_type_id WHERE p.invoice_id = i.id AND t.code = 'store_credit')), 0)
  FROM invoices i WHERE i.customer_id IS NOT NULL AND i.deleted_at IS NULL GROUP BY i.customer_id;
END;
