-- Job board speed: the board takes the cards changed since the business day
-- began and those opened today from these indexes (the working cards come
-- from idx_job_cards_status), never from a walk over every card; a bill's
-- edit or deletion finds the card it delivered through its invoice.
CREATE INDEX idx_job_cards_updated ON job_cards (updated_at);
CREATE INDEX idx_job_cards_business_date ON job_cards (business_date);
CREATE INDEX idx_job_cards_invoice ON job_cards (invoice_id) WHERE invoice_id IS NOT NULL;
