-- Supplier ledger and balance speed: an order's payable amount sums its
-- received lines from this index alone, and a supplier's orders give every
-- column of their ledger line and payable amount from the second one, so the
-- order rows, with their bill photos, are never read for an account. An
-- order's live payments are summed from the third.
CREATE INDEX idx_po_items_value ON purchase_order_items (po_id, qty_received_milli, purchase_price_paisa);
CREATE INDEX idx_po_supplier_ledger ON purchase_orders (supplier_id, status, deleted_at, received_date, order_date,
  po_no, supplier_invoice_no, other_charges_paisa, discount_paisa);
CREATE INDEX idx_supplier_payments_po ON supplier_payments (po_id, amount_paisa) WHERE deleted_at IS NULL;
