-- Customer search speed: a trigram index over the phone key and the second
-- phone, so "contains the typed digits" takes its customers from the index
-- instead of testing every customer's phones. Digits have no letter case,
-- so a phrase of the digits matches exactly the phones that contain them.
-- External content, kept in step like customers_fts.
CREATE VIRTUAL TABLE customers_phone_fts USING fts5(
  phone_key, phone2,
  content='customers', content_rowid='id', tokenize='trigram'
);

INSERT INTO customers_phone_fts (customers_phone_fts) VALUES ('rebuild');

CREATE TRIGGER customers_phone_fts_ai AFTER INSERT ON customers
BEGIN
  INSERT INTO customers_phone_fts (rowid, phone_key, phone2) VALUES (new.id, new.phone_key, new.phone2);
END;

CREATE TRIGGER customers_phone_fts_ad AFTER DELETE ON customers
BEGIN
  INSERT INTO customers_phone_fts (customers_phone_fts, rowid, phone_key, phone2)
  VALUES ('delete', old.id, old.phone_key, old.phone2);
END;

CREATE TRIGGER customers_phone_fts_au AFTER UPDATE OF phone_key, phone2 ON customers
BEGIN
  INSERT INTO customers_phone_fts (customers_phone_fts, rowid, phone_key, phone2)
  VALUES ('delete', old.id, old.phone_key, old.phone2);
  INSERT INTO customers_phone_fts (rowid, phone_key, phone2) VALUES (new.id, new.phone_key, new.phone2);
END;
