-- Migration 3: Phase 4: inventory and purchasing.

-- Loose units: how many base milli-units one pack of parent_product_id gives.
ALTER TABLE products ADD COLUMN pack_qty_milli INTEGER CHECK (pack_qty_milli > 0);

-- Order lines remember the purchase unit's size at ordering time and their
-- position in the order.
ALTER TABLE purchase_order_items ADD COLUMN unit_factor_milli INTEGER NOT NULL DEFAULT 1000 CHECK (unit_factor_milli > 0);
ALTER TABLE purchase_order_items ADD COLUMN line_no INTEGER NOT NULL DEFAULT 0;

-- Permanent sequence numbers (null on rows numbered before this version).
ALTER TABLE purchase_orders ADD COLUMN seq INTEGER;
CREATE UNIQUE INDEX idx_purchase_orders_seq ON purchase_orders (seq) WHERE seq IS NOT NULL;

ALTER TABLE stock_transfers ADD COLUMN seq INTEGER;
CREATE UNIQUE INDEX idx_stock_transfers_seq ON stock_transfers (seq) WHERE seq IS NOT NULL;
-- A branch file is imported once.
CREATE UNIQUE INDEX idx_stock_transfers_file ON stock_transfers (file_id)
  WHERE file_id IS NOT NULL AND kind = 'branch_in';

ALTER TABLE stock_transfer_items ADD COLUMN serials_json TEXT NOT NULL DEFAULT '[]';

-- Which batch or serial each sold line took, so returns put stock back where
-- it came from.
CREATE TABLE invoice_item_lots (
  id              INTEGER PRIMARY KEY,
  uuid            TEXT NOT NULL UNIQUE,
  invoice_item_id INTEGER NOT NULL REFERENCES invoice_items(id),
  batch_id        INTEGER REFERENCES batches(id),
  serial_id       INTEGER REFERENCES serials(id),
  qty_milli       INTEGER NOT NULL,
  returned_milli  INTEGER NOT NULL DEFAULT 0,
  created_at      TEXT NOT NULL,
  updated_at      TEXT NOT NULL
);
CREATE INDEX idx_invoice_item_lots_item ON invoice_item_lots (invoice_item_id);

CREATE INDEX idx_batches_lookup ON batches (variant_id, batch_no);
CREATE INDEX idx_po_items ON purchase_order_items (po_id);
CREATE INDEX idx_unit_conversions_product ON unit_conversions (product_id);
