-- Sales history speed: indexes, per-day counts and a trigram index over bills.

-- The history walks the bills newest number first and checks the date and
-- the deletion mark in the index alone, for all bills or one customer's.
CREATE INDEX idx_invoices_seq_list ON invoices (seq, business_date, deleted_at);
CREATE INDEX idx_invoices_customer_seq ON invoices (customer_id, seq, business_date, deleted_at);

-- Bills per business date, live and deleted, and the highest number ever
-- saved on that date, kept by the triggers below: the history counts a date
-- range from here and starts its walk below that number. An invoice that
-- moves to another date leaves its number as the old date's bound, which
-- stays an upper bound. Invoices are never deleted (invoices_no_delete).
CREATE TABLE invoice_days (
  business_date TEXT PRIMARY KEY,
  live          INTEGER NOT NULL DEFAULT 0,
  deleted       INTEGER NOT NULL DEFAULT 0,
  max_seq       INTEGER NOT NULL DEFAULT 0
) WITHOUT ROWID;

INSERT INTO invoice_days (business_date, live, deleted, max_seq)
SELECT business_date, SUM(deleted_at IS NULL), SUM(deleted_at IS NOT NULL), MAX(seq)
  FROM invoices GROUP BY business_date;

CREATE TRIGGER invoice_days_ai AFTER INSERT ON invoices
BEGIN
  INSERT INTO invoice_days (business_date, live, deleted, max_seq)
  VALUES (new.business_date, new.deleted_at IS NULL, new.deleted_at IS NOT NULL, new.seq)
  ON CONFLICT (business_date) DO UPDATE SET live = live + excluded.live, deleted = deleted + excluded.deleted,
    max_seq = MAX(max_seq, excluded.max_seq);
END;

CREATE TRIGGER invoice_days_au AFTER UPDATE OF business_date, deleted_at, seq ON invoices
BEGIN
  UPDATE invoice_days SET live = live - (old.deleted_at IS NULL), deleted = deleted - (old.deleted_at IS NOT NULL)
   WHERE business_date = old.business_date;
  INSERT INTO invoice_days (business_date, live, deleted, max_seq)
  VALUES (new.business_date, new.deleted_at IS NULL, new.deleted_at IS NOT NULL, new.seq)
  ON CONFLICT (business_date) DO UPDATE SET live = live + excluded.live, deleted = deleted + excluded.deleted,
    max_seq = MAX(max_seq, excluded.max_seq);
END;

-- Trigram index over the invoice number and the walk-in name: the history's
-- search takes its candidate bills from here and checks each one exactly.
-- External content, kept in step like products_fts.
CREATE VIRTUAL TABLE invoices_fts USING fts5(
  invoice_no, walkin_name,
  content='invoices', content_rowid='id', tokenize='trigram'
);

INSERT INTO invoices_fts (invoices_fts) VALUES ('rebuild');

CREATE TRIGGER invoices_fts_ai AFTER INSERT ON invoices
BEGIN
  INSERT INTO invoices_fts (rowid, invoice_no, walkin_name) VALUES (new.id, new.invoice_no, new.walkin_name);
END;

CREATE TRIGGER invoices_fts_au AFTER UPDATE OF invoice_no, walkin_name ON invoices
BEGIN
  INSERT INTO invoices_fts (invoices_fts, rowid, invoice_no, walkin_name)
  VALUES ('delete', old.id, old.invoice_no, old.walkin_name);
  INSERT INTO invoices_fts (rowid, invoice_no, walkin_name) VALUES (new.id, new.invoice_no, new.walkin_name);
END;
