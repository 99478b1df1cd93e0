-- Customer account speed: a customer's balance and statement read the
-- customer's returns (and the exchanges settled through them) by customer;
-- the receivables list does so for every customer who owes.
CREATE INDEX idx_returns_customer ON returns (customer_id);
