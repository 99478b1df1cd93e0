-- Migration 9: Global: more units of measure and fixed conversions; sale
-- units on bill lines.

-- The litre's symbol becomes a capital L, but only while the seeded row still
-- has exactly "l": a shop that changed it keeps its own. (Unit codes compare
-- without case everywhere else, hence the binary comparison here.)
UPDATE units SET code = 'L'
 WHERE uuid = '01JA0SEED00000000000000009' AND code = 'l' COLLATE BINARY;

-- A shop that already has a unit with one of these codes (in any case) or
-- uuids keeps it; the new row is skipped.
INSERT OR IGNORE INTO units (uuid, code, name, is_fractional, created_at, updated_at) VALUES
  ('01JA0UNIT00000000000000001', 'pack',   'Pack',                      0, '2026-10-18T00:00:00.000Z', '2026-10-18T00:00:00.000Z'),
  ('01JA0UNIT00000000000000002', 'bottle', 'Bottle',                    0, '2026-10-18T00:00:00.000Z', '2026-10-18T00:00:00.000Z'),
  ('01JA0UNIT00000000000000003', 'can',    'Can',                       0, '2026-10-18T00:00:00.000Z', '2026-10-18T00:00:00.000Z'),
  ('01JA0UNIT00000000000000004', 'tin',    'Tin',                       0, '2026-10-18T00:00:00.000Z', '2026-10-18T00:00:00.000Z'),
  ('01JA0UNIT00000000000000005', 'roll',   'Roll',                      0, '2026-10-18T00:00:00.000Z', '2026-10-18T00:00:00.000Z'),
  ('01JA0UNIT00000000000000006', 'sheet',  'Sheet',                     0, '2026-10-18T00:00:00.000Z', '2026-10-18T00:00:00.000Z'),
  ('01JA0UNIT00000000000000007', 'sachet', 'Sachet',                    0, '2026-10-18T00:00:00.000Z', '2026-10-18T00:00:00.000Z'),
  ('01JA0UNIT00000000000000008', 'tray',   'Tray',                      0, '2026-10-18T00:00:00.000Z', '2026-10-18T00:00:00.000Z'),
  ('01JA0UNIT00000000000000009', 'case',   'Case',                      0, '2026-10-18T00:00:00.000Z', '2026-10-18T00:00:00.000Z'),
  ('01JA0UNIT0000000000000000A', 'lb',     'Pound',                     1, '2026-10-18T00:00:00.000Z', '2026-10-18T00:00:00.000Z'),
  ('01JA0UNIT0000000000000000B', 'oz',     'Ounce',                     1, '2026-10-18T00:00:00.000Z', '2026-10-18T00:00:00.000Z'),
  ('01JA0UNIT0000000000000000C', 'fl_oz',  'Fluid ounce (US)',          1, '2026-10-18T00:00:00.000Z', '2026-10-18T00:00:00.000Z'),
  ('01JA0UNIT0000000000000000D', 'qt',     'Quart (US)',                1, '2026-10-18T00:00:00.000Z', '2026-10-18T00:00:00.000Z'),
  ('01JA0UNIT0000000000000000E', 'pt',     'Pint (US)',                 1, '2026-10-18T00:00:00.000Z', '2026-10-18T00:00:00.000Z'),
  ('01JA0UNIT0000000000000000F', 'gal_us', 'US gallon (3.785 L)',       1, '2026-10-18T00:00:00.000Z', '2026-10-18T00:00:00.000Z'),
  ('01JA0UNIT0000000000000000G', 'gal_uk', 'Imperial gallon (4.546 L)', 1, '2026-10-18T00:00:00.000Z', '2026-10-18T00:00:00.000Z'),
  ('01JA0UNIT0000000000000000H', 'yd',     'Yard',                      1, '2026-10-18T00:00:00.000Z', '2026-10-18T00:00:00.000Z'),
  ('01JA0UNIT0000000000000000J', 'in',     'Inch',                      1, '2026-10-18T00:00:00.000Z', '2026-10-18T00:00:00.000Z'),
  ('01JA0UNIT0000000000000000K', 'cm',     'Centimetre',                1, '2026-10-18T00:00:00.000Z', '2026-10-18T00:00:00.000Z'),
  ('01JA0UNIT0000000000000000M', 'mm',     'Millimetre',                0, '2026-10-18T00:00:00.000Z', '2026-10-18T00:00:00.000Z'),
  ('01JA0UNIT0000000000000000N', 'sqm',    'Square metre',              1, '2026-10-18T00:00:00.000Z', '2026-10-18T00:00:00.000Z'),
  ('01JA0UNIT0000000000000000P', 'sqft',   'Square foot',               1, '2026-10-18T00:00:00.000Z', '2026-10-18T00:00:00.000Z'),
  ('01JA0UNIT0000000000000000Q', 'hr',     'Hour',                      1, '2026-10-18T00:00:00.000Z', '2026-10-18T00:00:00.000Z');

-- Shop-wide conversions, factors rounded half away from zero to three
-- decimals of the target unit. Units are found by code in any case (a shop's
-- own unit with such a code is used); a conversion whose unit is missing is
-- not written, and one whose pair or uuid exists already is skipped.
-- "gallon" gets none: shops size it per product.
WITH c (uuid, from_code, to_code, factor_milli) AS (VALUES
  ('01JA0UCNV00000000000000001', 'lb',     'g',     453592),
  ('01JA0UCNV00000000000000002', 'oz',     'g',     28350),
  ('01JA0UCNV00000000000000003', 'lb',     'oz',    16000),
  ('01JA0UCNV00000000000000004', 'm',      'mm',    1000000),
  ('01JA0UCNV00000000000000005', 'm',      'cm',    100000),
  ('01JA0UCNV00000000000000006', 'cm',     'mm',    10000),
  ('01JA0UCNV00000000000000007', 'ft',     'mm',    304800),
  ('01JA0UCNV00000000000000008', 'in',     'mm',    25400),
  ('01JA0UCNV00000000000000009', 'yd',     'mm',    914400),
  ('01JA0UCNV0000000000000000A', 'ft',     'in',    12000),
  ('01JA0UCNV0000000000000000B', 'yd',     'ft',    3000),
  ('01JA0UCNV0000000000000000C', 'sqm',    'sqft',  10764),
  ('01JA0UCNV0000000000000000D', 'gal_us', 'ml',    3785412),
  ('01JA0UCNV0000000000000000E', 'gal_uk', 'ml',    4546090),
  ('01JA0UCNV0000000000000000F', 'qt',     'ml',    946353),
  ('01JA0UCNV0000000000000000G', 'pt',     'ml',    473176),
  ('01JA0UCNV0000000000000000H', 'fl_oz',  'ml',    29574),
  ('01JA0UCNV0000000000000000J', 'gal_us', 'qt',    4000),
  ('01JA0UCNV0000000000000000K', 'qt',     'pt',    2000),
  ('01JA0UCNV0000000000000000M', 'pt',     'fl_oz', 16000))
INSERT OR IGNORE INTO unit_conversions (uuid, product_id, from_unit_id, to_unit_id, factor_milli, created_at, updated_at)
SELECT c.uuid, NULL, f.id, t.id, c.factor_milli, '2026-10-18T00:00:00.000Z', '2026-10-18T00:00:00.000Z'
  FROM c
  JOIN units f ON f.code = c.from_code COLLATE NOCASE
  JOIN units t ON t.code = c.to_code COLLATE NOCASE
 ORDER BY c.uuid;

-- Per-product sale units offered at the counter.
ALTER TABLE unit_conversions ADD COLUMN sellable INTEGER NOT NULL DEFAULT 0;
ALTER TABLE unit_conversions ADD COLUMN sale_price_paisa INTEGER CHECK (sale_price_paisa >= 0);

-- A line sold in another unit than the base unit; null sale_unit_id (every
-- line written before this version) = sold in the base unit.
ALTER TABLE invoice_items ADD COLUMN sale_unit_id INTEGER REFERENCES units(id);
ALTER TABLE invoice_items ADD COLUMN sale_qty_milli INTEGER;
ALTER TABLE invoice_items ADD COLUMN unit_factor_milli INTEGER NOT NULL DEFAULT 1000 CHECK (unit_factor_milli > 0);
