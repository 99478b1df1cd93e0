-- Report speed: the period summary, run once per day by the day-by-day
-- report and once per month by the monthly ones, finds each period's
-- received purchases, commissions and paid-out tips by date.
CREATE INDEX idx_po_received ON purchase_orders (received_date);
CREATE INDEX idx_commissions_date ON staff_commissions (business_date);
CREATE INDEX idx_tips_paid_out ON tips (paid_out_date);
