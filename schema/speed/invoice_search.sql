-- Sales history search: the bills of a vehicle, and texts of one or two
-- characters, which have no trigram.

-- One vehicle's bills newest number first, with what the search checks of
-- each (date, deletion mark, customer) in the index alone.
CREATE INDEX idx_invoices_vehicle_seq ON invoices (vehicle_id, seq, business_date, deleted_at, customer_id);

-- Bills per (gram, business date), live and deleted, where a gram is one
-- character or two characters in a row of the bill's number or of its
-- walk-in name (when not empty), after lower(). lower() folds the same
-- letters (A-Z) as LIKE does, so a bill counts under lower(t) exactly when
-- its number or walk-in name is LIKE '%t%'. Each bill counts once per gram
-- and date, however often the gram occurs in it. Kept by the triggers below;
-- rows that drop to zero stay. Invoices are never deleted.
CREATE TABLE invoice_grams (
  gram          TEXT NOT NULL,
  business_date TEXT NOT NULL,
  live          INTEGER NOT NULL DEFAULT 0,
  deleted       INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (gram, business_date)
) WITHOUT ROWID;

-- The positions 0 .. length - 1 of a text come from json_each over an array
-- of that many zeros (hex(zeroblob(n)) is n times "00").
INSERT INTO invoice_grams (gram, business_date, live, deleted)
SELECT g.gram, g.business_date, SUM(g.deleted_at IS NULL), SUM(g.deleted_at IS NOT NULL)
  FROM (SELECT DISTINCT s.id, s.business_date, s.deleted_at, substr(s.t, j.key + 1, w.n) AS gram
          FROM (SELECT id, business_date, deleted_at, lower(invoice_no) AS t FROM invoices
                UNION ALL
                SELECT id, business_date, deleted_at, lower(walkin_name) FROM invoices WHERE walkin_name <> '') s,
               json_each('[' || rtrim(replace(hex(zeroblob(length(s.t))), '00', '0,'), ',') || ']') j,
               (SELECT 1 AS n UNION ALL SELECT 2) w
         WHERE j.key + w.n <= length(s.t)) g
 GROUP BY g.gram, g.business_date;

CREATE TRIGGER invoice_grams_ai AFTER INSERT ON invoices
BEGIN
  INSERT INTO invoice_grams (gram, business_date, live, deleted)
  SELECT DISTINCT substr(s.t, j.key + 1, w.n), new.business_date, new.deleted_at IS NULL, new.deleted_at IS NOT NULL
    FROM (SELECT lower(new.invoice_no) AS t UNION ALL SELECT lower(new.walkin_name) WHERE new.walkin_name <> '') s,
         json_each('[' || rtrim(replace(hex(zeroblob(length(s.t))), '00', '0,'), ',') || ']') j,
         (SELECT 1 AS n UNION ALL SELECT 2) w
   WHERE j.key + w.n <= length(s.t)
  ON CONFLICT (gram, business_date) DO UPDATE SET live = live + excluded.live, deleted = deleted + excluded.deleted;
END;

CREATE TRIGGER invoice_grams_au AFTER UPDATE OF invoice_no, walkin_name, business_date, deleted_at ON invoices
BEGIN
  UPDATE invoice_grams SET live = live - (old.deleted_at IS NULL), deleted = deleted - (old.deleted_at IS NOT NULL)
   WHERE business_date = old.business_date
     AND gram IN (SELECT substr(s.t, j.key + 1, w.n)
                    FROM (SELECT lower(old.invoice_no) AS t
                          UNION ALL SELECT lower(old.walkin_name) WHERE old.walkin_name <> '') s,
                         json_each('[' || rtrim(replace(hex(zeroblob(length(s.t))), '00', '0,'), ',') || ']') j,
                         (SELECT 1 AS n UNION ALL SELECT 2) w
                   WHERE j.key + w.n <= length(s.t));
  INSERT INTO invoice_grams (gram, business_date, live, deleted)
  SELECT DISTINCT substr(s.t, j.key + 1, w.n), new.business_date, new.deleted_at IS NULL, new.deleted_at IS NOT NULL
    FROM (SELECT lower(new.invoice_no) AS t UNION ALL SELECT lower(new.walkin_name) WHERE new.walkin_name <> '') s,
         json_each('[' || rtrim(replace(hex(zeroblob(length(s.t))), '00', '0,'), ',') || ']') j,
         (SELECT 1 AS n UNION ALL SELECT 2) w
   WHERE j.key + w.n <= length(s.t)
  ON CONFLICT (gram, business_date) DO UPDATE SET live = live + excluded.live, deleted = deleted + excluded.deleted;
END;
