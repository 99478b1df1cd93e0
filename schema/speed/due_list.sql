-- Due list speed: one tab's reminders (a kind and a status) in due-date
-- order, so the list and the per-kind counts read a range of one kind
-- instead of every reminder due by the date.
CREATE INDEX idx_reminder_kind_due ON reminder_schedule (kind, status, due_date);
