-- Loyalty speed: each account's points (the sum of all its transactions),
-- kept by the triggers below, so a bill that spends or earns points reads and
-- refreshes the balance without summing the customer's whole history.
CREATE TABLE loyalty_balances (
  account_id INTEGER PRIMARY KEY,
  points     INTEGER NOT NULL
);

INSERT INTO loyalty_balances (account_id, points)
SELECT account_id, SUM(points) FROM loyalty_transactions GROUP BY account_id;

CREATE TRIGGER loyalty_balances_ai AFTER INSERT ON loyalty_transactions
BEGIN
  INSERT INTO loyalty_balances (account_id, points) VALUES (new.account_id, new.points)
  ON CONFLICT (account_id) DO UPDATE SET points = points + excluded.points;
END;

CREATE TRIGGER loyalty_balances_ad AFTER DELETE ON loyalty_transactions
BEGIN
  UPDATE loyalty_balances SET points = points - old.points WHERE account_id = old.account_id;
END;

CREATE TRIGGER loyalty_balances_au AFTER UPDATE OF account_id, points ON loyalty_transactions
BEGIN
  UPDATE loyalty_balances SET points = points - old.points WHERE account_id = old.account_id;
  INSERT INTO loyalty_balances (account_id, points) VALUES (new.account_id, new.points)
  ON CONFLICT (account_id) DO UPDATE SET points = points + excluded.points;
END;
