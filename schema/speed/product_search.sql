-- Product search speed.
--
-- A scanned barcode is a long run of digits. The search's text source finds
-- the products whose name, second name or code holds the typed text, and the
-- trigram index answers a long digit string slowly: each of its trigrams
-- ("000", "001", …) occurs in thousands of item codes. For a text made only
-- of the digits 0-9 the same products are found here: every run of three or
-- more digits of a product's name, second name and code is stored with each
-- of its endings of three or more digits, so a text of digits is held by
-- a product's column exactly when it begins one of these endings: one range
-- of this key. Digits have no letter case, so the trigram index's case
-- folding finds no other rows. Rows of every product, deleted or not, as the
-- trigram index holds them; kept by the triggers below.
CREATE TABLE product_digit_runs (
  digits     TEXT NOT NULL,
  product_id INTEGER NOT NULL,
  PRIMARY KEY (digits, product_id)
) WITHOUT ROWID;
CREATE INDEX idx_product_digit_runs_product ON product_digit_runs (product_id);

-- Walking each text with three digits in a row from its end, n is the length
-- of the run of digits that starts at position i; every position with n >= 3
-- starts an ending.
INSERT OR IGNORE INTO product_digit_runs (digits, product_id)
SELECT substr(t, i, n), id
  FROM (WITH RECURSIVE
          s(id, t) AS (SELECT id, name FROM products WHERE name GLOB '*[0-9][0-9][0-9]*'
                       UNION ALL SELECT id, name_2 FROM products WHERE name_2 GLOB '*[0-9][0-9][0-9]*'
                       UNION ALL SELECT id, code FROM products WHERE code GLOB '*[0-9][0-9][0-9]*'),
          w(id, t, i, n) AS (SELECT id, t, length(t) + 1, 0 FROM s
                             UNION ALL
                             SELECT id, t, i - 1, CASE WHEN substr(t, i - 1, 1) BETWEEN '0' AND '9' THEN n + 1 ELSE 0 END
                               FROM w WHERE i > 1)
        SELECT id, t, i, n FROM w)
 WHERE n >= 3;

CREATE TRIGGER product_digit_runs_ai AFTER INSERT ON products
BEGIN
  INSERT OR IGNORE INTO product_digit_runs (digits, product_id)
  SELECT substr(t, i, n), new.id
    FROM (WITH RECURSIVE
            s(t) AS (SELECT new.name WHERE new.name GLOB '*[0-9][0-9][0-9]*'
                     UNION ALL SELECT new.name_2 WHERE new.name_2 GLOB '*[0-9][0-9][0-9]*'
                     UNION ALL SELECT new.code WHERE new.code GLOB '*[0-9][0-9][0-9]*'),
            w(t, i, n) AS (SELECT t, length(t) + 1, 0 FROM s
                           UNION ALL
                           SELECT t, i - 1, CASE WHEN substr(t, i - 1, 1) BETWEEN '0' AND '9' THEN n + 1 ELSE 0 END
                             FROM w WHERE i > 1)
          SELECT t, i, n FROM w)
   WHERE n >= 3;
END;

CREATE TRIGGER product_digit_runs_ad AFTER DELETE ON products
BEGIN
  DELETE FROM product_digit_runs WHERE product_id = old.id;
END;

CREATE TRIGGER product_digit_runs_au AFTER UPDATE OF name, name_2, code, id ON products
BEGIN
  DELETE FROM product_digit_runs WHERE product_id = old.id;
  INSERT OR IGNORE INTO product_digit_runs (digits, product_id)
  SELECT substr(t, i, n), new.id
    FROM (WITH RECURSIVE
            s(t) AS (SELECT new.name WHERE new.name GLOB '*[0-9][0-9][0-9]*'
                     UNION ALL SELECT new.name_2 WHERE new.name_2 GLOB '*[0-9][0-9][0-9]*'
                     UNION ALL SELECT new.code WHERE new.code GLOB '*[0-9][0-9][0-9]*'),
            w(t, i, n) AS (SELECT t, length(t) + 1, 0 FROM s
                           UNION ALL
                           SELECT t, i - 1, CASE WHEN substr(t, i - 1, 1) BETWEEN '0' AND '9' THEN n + 1 ELSE 0 END
                             FROM w WHERE i > 1)
          SELECT t, i, n FROM w)
   WHERE n >= 3;
END;

-- The sellable variants of a product, and the active option variant that
-- hides its default one, read from the index alone.
CREATE INDEX idx_variants_sellable ON product_variants (product_id, is_default, is_active, deleted_at)
WHERE deleted_at IS NULL;
