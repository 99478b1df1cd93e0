-- Customer balance speed: what each customer's live bills put on the account
-- (each bill's credit and its store-credit payments), kept by the triggers
-- below, so the balance a bill reads and refreshes does not sum every bill
-- the customer ever had. Each bill's store-credit payments are kept beside
-- it, so a bill changing customer or being deleted moves its own total
-- without reading its payments. A payment type's code is fixed once the
-- type exists.
CREATE TABLE invoice_store_credit (
  invoice_id INTEGER PRIMARY KEY,
  paisa      INTEGER NOT NULL
);

CREATE TABLE customer_bill_credit (
  customer_id INTEGER PRIMARY KEY,
  paisa       INTEGER NOT NULL
);

INSERT INTO invoice_store_credit (invoice_id, paisa)
SELECT p.invoice_id, SUM(p.amount_paisa) FROM invoice_payments p JOIN payment_types t ON t.id = p.payment_type_id
WHERE t.code = 'store_credit' GROUP BY p.invoice_id;

INSERT INTO customer_bill_credit (customer_id, paisa)
SELECT i.customer_id, SUM(i.credit_paisa) + COALESCE(SUM(s.paisa), 0)
FROM invoices i LEFT JOIN invoice_store_credit s ON s.invoice_id = i.id
WHERE i.customer_id IS NOT NULL AND i.deleted_at IS NULL GROUP BY i.customer_id;

CREATE TRIGGER customer_bill_credit_ai AFTER INSERT ON invoices
WHEN new.customer_id IS NOT NULL AND new.deleted_at IS NULL
BEGIN
  INSERT INTO customer_bill_credit (customer_id, paisa)
  VALUES (new.customer_id,
          new.credit_paisa + COALESCE((SELECT paisa FROM invoice_store_credit WHERE invoice_id = new.id), 0))
  ON CONFLICT (customer_id) DO UPDATE SET paisa = paisa + excluded.paisa;
END;

CREATE TRIGGER customer_bill_credit_ad AFTER DELETE ON invoices
WHEN old.customer_id IS NOT NULL AND old.deleted_at IS NULL
BEGIN
  UPDATE customer_bill_credit
  SET paisa = paisa - old.credit_paisa - COALESCE((SELECT paisa FROM invoice_store_credit WHERE invoice_id = old.id), 0)
  WHERE customer_id = old.customer_id;
END;

CREATE TRIGGER customer_bill_credit_au AFTER UPDATE OF customer_id, deleted_at, credit_paisa ON invoices
BEGIN
  UPDATE customer_bill_credit
  SET paisa = paisa - old.credit_paisa - COALESCE((SELECT paisa FROM invoice_store_credit WHERE invoice_id = old.id), 0)
  WHERE customer_id = old.customer_id AND old.deleted_at IS NULL;
  INSERT INTO customer_bill_credit (customer_id, paisa)
  SELECT new.customer_id,
         new.credit_paisa + COALESCE((SELECT paisa FROM invoice_store_credit WHERE invoice_id = new.id), 0)
  WHERE new.customer_id IS NOT NULL AND new.deleted_at IS NULL
  ON CONFLICT (customer_id) DO UPDATE SET paisa = paisa + excluded.paisa;
END;

CREATE TRIGGER invoice_store_credit_pi AFTER INSERT ON invoice_payments
WHEN (SELECT code FROM payment_types WHERE id = new.payment_type_id) = 'store_credit'
BEGIN
  INSERT INTO invoice_store_credit (invoice_id, paisa) VALUES (new.invoice_id, new.amount_paisa)
  ON CONFLICT (invoice_id) DO UPDATE SET paisa = paisa + excluded.paisa;
  INSERT INTO customer_bill_credit (customer_id, paisa)
  SELECT i.customer_id, new.amount_paisa FROM invoices i
  WHERE i.id = new.invoice_id AND i.customer_id IS NOT NULL AND i.deleted_at IS NULL
  ON CONFLICT (customer_id) DO UPDATE SET paisa = paisa + excluded.paisa;
END;

CREATE TRIGGER invoice_store_credit_pd AFTER DELETE ON invoice_payments
WHEN (SELECT code FROM payment_types WHERE id = old.payment_type_id) = 'store_credit'
BEGIN
  UPDATE invoice_store_credit SET paisa = paisa - old.amount_paisa WHERE invoice_id = old.invoice_id;
  UPDATE customer_bill_credit SET paisa = paisa - old.amount_paisa
  WHERE customer_id = (SELECT customer_id FROM invoices WHERE id = old.invoice_id AND deleted_at IS NULL);
END;

CREATE TRIGGER invoice_store_credit_pu AFTER UPDATE OF invoice_id, payment_type_id, amount_paisa ON invoice_payments
BEGIN
  UPDATE invoice_store_credit SET paisa = paisa - old.amount_paisa
  WHERE invoice_id = old.invoice_id
    AND (SELECT code FROM payment_types WHERE id = old.payment_type_id) = 'store_credit';
  UPDATE customer_bill_credit SET paisa = paisa - old.amount_paisa
  WHERE customer_id = (SELECT customer_id FROM invoices WHERE id = old.invoice_id AND deleted_at IS NULL)
    AND (SELECT code FROM payment_types WHERE id = old.payment_type_id) = 'store_credit';
  INSERT INTO invoice_store_credit (invoice_id, paisa)
  SELECT new.invoice_id, new.amount_paisa
  WHERE (SELECT code FROM payment_types WHERE id = new.payment_type_id) = 'store_credit'
  ON CONFLICT (invoice_id) DO UPDATE SET paisa = paisa + excluded.paisa;
  INSERT INTO customer_bill_credit (customer_id, paisa)
  SELECT i.customer_id, new.amount_paisa FROM invoices i
  WHERE i.id = new.invoice_id AND i.customer_id IS NOT NULL AND i.deleted_at IS NULL
    AND (SELECT code FROM payment_types WHERE id = new.payment_type_id) = 'store_credit'
  ON CONFLICT (customer_id) DO UPDATE SET paisa = paisa + excluded.paisa;
END;
