-- What a record that took a known unit into stock ended, kept beside the
-- record so that its undo puts the unit back where it found it: the unit's
-- row as it was (its status, its warehouse, the bill line that held it and
-- the purchase line it came on) and the status each warranty of the unit had
-- before it was voided. Written and read only by db/repo/unit_claims; a row
-- is dropped when its record is undone (or brings the unit in again). A unit
-- a record made new keeps no row: the movement log says it had no earlier
-- life. A file restored from a backup starts with none: an undo then finds
-- the bill line from the movement log (db::unit_claims::earlier_sale).
CREATE TABLE unit_claims_ended (
  source_type            TEXT NOT NULL,
  source_id              INTEGER NOT NULL,
  serial_id              INTEGER NOT NULL,
  status                 TEXT NOT NULL,
  warehouse_id           INTEGER,
  invoice_item_id        INTEGER,
  purchase_order_item_id INTEGER,
  PRIMARY KEY (source_type, source_id, serial_id)
) WITHOUT ROWID;

CREATE TABLE warranty_claims_ended (
  source_type TEXT NOT NULL,
  source_id   INTEGER NOT NULL,
  serial_id   INTEGER NOT NULL,
  warranty_id INTEGER NOT NULL,
  status      TEXT NOT NULL,
  PRIMARY KEY (source_type, source_id, serial_id, warranty_id)
) WITHOUT ROWID;
