-- Coupon speed: each coupon's uses that are not reversed, kept by the
-- triggers below, so a bill checks a coupon's total limit without counting
-- every use the coupon ever had.
CREATE TABLE coupon_uses (
  coupon_id INTEGER PRIMARY KEY,
  live      INTEGER NOT NULL
);

INSERT INTO coupon_uses (coupon_id, live)
SELECT coupon_id, SUM(reversed_at IS NULL) FROM coupon_redemptions GROUP BY coupon_id;

CREATE TRIGGER coupon_uses_ai AFTER INSERT ON coupon_redemptions
BEGIN
  INSERT INTO coupon_uses (coupon_id, live) VALUES (new.coupon_id, new.reversed_at IS NULL)
  ON CONFLICT (coupon_id) DO UPDATE SET live = live + excluded.live;
END;

CREATE TRIGGER coupon_uses_ad AFTER DELETE ON coupon_redemptions
BEGIN
  UPDATE coupon_uses SET live = live - (old.reversed_at IS NULL) WHERE coupon_id = old.coupon_id;
END;

CREATE TRIGGER coupon_uses_au AFTER UPDATE OF coupon_id, reversed_at ON coupon_redemptions
BEGIN
  UPDATE coupon_uses SET live = live - (old.reversed_at IS NULL) WHERE coupon_id = old.coupon_id;
  INSERT INTO coupon_uses (coupon_id, live) VALUES (new.coupon_id, new.reversed_at IS NULL)
  ON CONFLICT (coupon_id) DO UPDATE SET live = live + excluded.live;
END;

-- The same per coupon and customer, for the limit per customer (a use
-- without a customer counts only towards the coupon's total).
CREATE TABLE coupon_customer_uses (
  coupon_id   INTEGER NOT NULL,
  customer_id INTEGER NOT NULL,
  live        INTEGER NOT NULL,
  PRIMARY KEY (coupon_id, customer_id)
) WITHOUT ROWID;

INSERT INTO coupon_customer_uses (coupon_id, customer_id, live)
SELECT coupon_id, customer_id, SUM(reversed_at IS NULL) FROM coupon_redemptions WHERE customer_id IS NOT NULL
 GROUP BY coupon_id, customer_id;

CREATE TRIGGER coupon_customer_uses_ai AFTER INSERT ON coupon_redemptions
WHEN new.customer_id IS NOT NULL
BEGIN
  INSERT INTO coupon_customer_uses (coupon_id, customer_id, live)
  VALUES (new.coupon_id, new.customer_id, new.reversed_at IS NULL)
  ON CONFLICT (coupon_id, customer_id) DO UPDATE SET live = live + excluded.live;
END;

CREATE TRIGGER coupon_customer_uses_ad AFTER DELETE ON coupon_redemptions
WHEN old.customer_id IS NOT NULL
BEGIN
  UPDATE coupon_customer_uses SET live = live - (old.reversed_at IS NULL)
   WHERE coupon_id = old.coupon_id AND customer_id = old.customer_id;
END;

CREATE TRIGGER coupon_customer_uses_au AFTER UPDATE OF coupon_id, customer_id, reversed_at ON coupon_redemptions
BEGIN
  UPDATE coupon_customer_uses SET live = live - (old.reversed_at IS NULL)
   WHERE old.customer_id IS NOT NULL AND coupon_id = old.coupon_id AND customer_id = old.customer_id;
  INSERT INTO coupon_customer_uses (coupon_id, customer_id, live)
  SELECT new.coupon_id, new.customer_id, new.reversed_at IS NULL WHERE new.customer_id IS NOT NULL
  ON CONFLICT (coupon_id, customer_id) DO UPDATE SET live = live + excluded.live;
END;
