-- Stock list speed: the list walks the products in name order from this
-- index and sums the levels of the rows it shows only, never of every variant.
CREATE INDEX idx_products_name_nocase ON products (name COLLATE NOCASE);

-- The number of listed variants (live variants of live stock products),
-- kept by the triggers below: the unfiltered list's total reads it instead of
-- counting every variant. One row, id 1. Each trigger adds what its row
-- changes about that number, judged against the rows as they stand.
CREATE TABLE stock_variant_count (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  n  INTEGER NOT NULL
);

INSERT INTO stock_variant_count (id, n)
SELECT 1, COUNT(*) FROM product_variants v JOIN products p ON p.id = v.product_id
 WHERE p.deleted_at IS NULL AND v.deleted_at IS NULL AND p.kind = 'stock';

CREATE TRIGGER stock_variant_count_vi AFTER INSERT ON product_variants
WHEN new.deleted_at IS NULL
BEGIN
  UPDATE stock_variant_count SET n = n + 1
   WHERE id = 1 AND EXISTS (SELECT 1 FROM products p WHERE p.id = new.product_id AND p.deleted_at IS NULL
                                                      AND p.kind = 'stock');
END;

CREATE TRIGGER stock_variant_count_vd AFTER DELETE ON product_variants
WHEN old.deleted_at IS NULL
BEGIN
  UPDATE stock_variant_count SET n = n - 1
   WHERE id = 1 AND EXISTS (SELECT 1 FROM products p WHERE p.id = old.product_id AND p.deleted_at IS NULL
                                                      AND p.kind = 'stock');
END;

CREATE TRIGGER stock_variant_count_vu AFTER UPDATE OF deleted_at, product_id ON product_variants
BEGIN
  UPDATE stock_variant_count
     SET n = n
         + (new.deleted_at IS NULL AND EXISTS (SELECT 1 FROM products p WHERE p.id = new.product_id
                                                  AND p.deleted_at IS NULL AND p.kind = 'stock'))
         - (old.deleted_at IS NULL AND EXISTS (SELECT 1 FROM products p WHERE p.id = old.product_id
                                                  AND p.deleted_at IS NULL AND p.kind = 'stock'))
   WHERE id = 1;
END;

CREATE TRIGGER stock_variant_count_pi AFTER INSERT ON products
WHEN new.deleted_at IS NULL AND new.kind = 'stock'
BEGIN
  UPDATE stock_variant_count
     SET n = n + (SELECT COUNT(*) FROM product_variants v WHERE v.product_id = new.id AND v.deleted_at IS NULL)
   WHERE id = 1;
END;

CREATE TRIGGER stock_variant_count_pd AFTER DELETE ON products
WHEN old.deleted_at IS NULL AND old.kind = 'stock'
BEGIN
  UPDATE stock_variant_count
     SET n = n - (SELECT COUNT(*) FROM product_variants v WHERE v.product_id = old.id AND v.deleted_at IS NULL)
   WHERE id = 1;
END;

CREATE TRIGGER stock_variant_count_pu AFTER UPDATE OF deleted_at, kind, id ON products
BEGIN
  UPDATE stock_variant_count
     SET n = n
         + (new.deleted_at IS NULL AND new.kind = 'stock')
           * (SELECT COUNT(*) FROM product_variants v WHERE v.product_id = new.id AND v.deleted_at IS NULL)
         - (old.deleted_at IS NULL AND old.kind = 'stock')
           * (SELECT COUNT(*) FROM product_variants v WHERE v.product_id = old.id AND v.deleted_at IS NULL)
   WHERE id = 1;
END;
