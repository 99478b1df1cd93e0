-- Reminder speed: the bill lines that ask for a reminder, by bill, so the
-- one-customer rebuild every saved bill runs reads the reminder lines of the
-- customer's bills instead of every line of them.
CREATE INDEX idx_invoice_items_reminder_lines ON invoice_items (invoice_id)
  WHERE product_id IS NOT NULL AND (reminder_due_date IS NOT NULL OR reminder_due_km IS NOT NULL);
