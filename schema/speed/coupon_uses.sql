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
