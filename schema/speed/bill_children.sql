-- Edit and delete speed: what a stored bill clears when it is written again
-- or deleted, found by its lines or by the bill instead of by reading every
-- row: the commissions and reminders that name its lines, and its collection
-- receipt.
CREATE INDEX idx_commissions_item ON staff_commissions (invoice_item_id) WHERE invoice_item_id IS NOT NULL;
CREATE INDEX idx_reminder_item ON reminder_schedule (invoice_item_id) WHERE invoice_item_id IS NOT NULL;
CREATE INDEX idx_customer_payments_invoice ON customer_payments (invoice_id) WHERE invoice_id IS NOT NULL;
