-- Migration 4: Phase 5: money.

-- Returns of goods to a supplier (debit notes).
CREATE TABLE supplier_returns (
  id            INTEGER PRIMARY KEY,
  uuid          TEXT NOT NULL UNIQUE,
  return_no     TEXT NOT NULL UNIQUE,
  seq           INTEGER NOT NULL UNIQUE,
  supplier_id   INTEGER NOT NULL REFERENCES suppliers(id),
  warehouse_id  INTEGER NOT NULL REFERENCES warehouses(id),
  business_date TEXT NOT NULL,
  total_paisa   INTEGER NOT NULL CHECK (total_paisa >= 0),
  reason        TEXT NOT NULL,
  created_at    TEXT NOT NULL,
  updated_at    TEXT NOT NULL,
  created_by    INTEGER REFERENCES users(id)
);
CREATE INDEX idx_supplier_returns_supplier ON supplier_returns (supplier_id);

CREATE TABLE supplier_return_items (
  id              INTEGER PRIMARY KEY,
  return_id       INTEGER NOT NULL REFERENCES supplier_returns(id),
  variant_id      INTEGER NOT NULL REFERENCES product_variants(id),
  batch_id        INTEGER REFERENCES batches(id),
  serial_id       INTEGER REFERENCES serials(id),
  qty_milli       INTEGER NOT NULL CHECK (qty_milli > 0),
  unit_cost_paisa INTEGER NOT NULL CHECK (unit_cost_paisa >= 0)
);

CREATE INDEX idx_tips_invoice ON tips (invoice_id);
