-- Migration 5: Phase 7: automotive modules.

-- Car-wash memberships sold as products.
ALTER TABLE products ADD COLUMN membership_kind TEXT CHECK (membership_kind IN ('count', 'period'));
ALTER TABLE products ADD COLUMN membership_washes INTEGER;
ALTER TABLE products ADD COLUMN membership_days INTEGER;

-- The bill that replaced a fitted tyre, so correcting that bill puts it back.
ALTER TABLE vehicle_tyres_fitted ADD COLUMN removed_by_invoice_id INTEGER REFERENCES invoices(id);
CREATE INDEX idx_tyres_fitted_vehicle ON vehicle_tyres_fitted (vehicle_id, removed_on);

ALTER TABLE shop_settings ADD COLUMN labour_commission_bp INTEGER NOT NULL DEFAULT 0;

-- Job-card numbers from the counter seq_job_card (null on older rows).
ALTER TABLE job_cards ADD COLUMN seq INTEGER;
CREATE UNIQUE INDEX idx_job_cards_seq ON job_cards (seq) WHERE seq IS NOT NULL;

ALTER TABLE membership_usage ADD COLUMN invoice_item_id INTEGER REFERENCES invoice_items(id);

-- Labour lines: the mechanic who did the work.
ALTER TABLE invoice_items ADD COLUMN staff_id INTEGER REFERENCES staff(id);
