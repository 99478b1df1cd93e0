-- Migration 2: seed data every shop needs.
--
-- Industry-specific defaults (categories, services, packages, free services)
-- come from the industry profile at setup, not from here. Seeded rows carry
-- fixed uuids; the program finds them by code or flag, never by row id.

-- The one settings row and the one business-profile row, every other column
-- at its default.
INSERT INTO shop_settings (id) VALUES (1);
INSERT INTO business_profile (id) VALUES (1);

INSERT INTO payment_types (uuid, code, name, is_cash, is_system, is_active, sort_order, created_at, updated_at) VALUES
  ('01JA0SEED00000000000000001', 'cash',         'Cash',          1, 1, 1, 1, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED00000000000000002', 'card',         'Card',          0, 0, 1, 2, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED00000000000000003', 'jazzcash',     'JazzCash',      0, 0, 1, 3, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED00000000000000004', 'easypaisa',    'Easypaisa',     0, 0, 1, 4, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED00000000000000005', 'bank',         'Bank transfer', 0, 0, 1, 5, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED00000000000000006', 'cheque',       'Cheque',        0, 0, 1, 6, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED00000000000000007', 'store_credit', 'Store credit',  0, 1, 1, 7, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z');

INSERT INTO units (uuid, code, name, is_fractional, created_at, updated_at) VALUES
  ('01JA0SEED00000000000000008', 'pcs',    'Piece',      0, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED00000000000000009', 'l',      'Litre',      1, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED0000000000000000A', 'ml',     'Millilitre', 0, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED0000000000000000B', 'kg',     'Kilogram',   1, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED0000000000000000C', 'g',      'Gram',       0, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED0000000000000000D', 'm',      'Metre',      1, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED0000000000000000E', 'ft',     'Foot',       1, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED0000000000000000F', 'box',    'Box',        0, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED0000000000000000G', 'carton', 'Carton',     0, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED0000000000000000H', 'drum',   'Drum',       0, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED0000000000000000J', 'dozen',  'Dozen',      0, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED0000000000000000K', 'pair',   'Pair',       0, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED0000000000000000M', 'set',    'Set',        0, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED0000000000000000N', 'bag',    'Bag',        0, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED0000000000000000P', 'gallon', 'Gallon',     1, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z');

-- Shop-wide conversions (product_id null): 1 from = factor_milli / 1000 to.
WITH c (uuid, from_code, to_code, factor_milli) AS (VALUES
  ('01JA0SEED0000000000000000Q', 'l',     'ml',  1000000),
  ('01JA0SEED0000000000000000R', 'kg',    'g',   1000000),
  ('01JA0SEED0000000000000000S', 'dozen', 'pcs', 12000),
  ('01JA0SEED0000000000000000T', 'pair',  'pcs', 2000))
INSERT INTO unit_conversions (uuid, product_id, from_unit_id, to_unit_id, factor_milli, created_at, updated_at)
SELECT c.uuid, NULL, f.id, t.id, c.factor_milli, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'
  FROM c
  JOIN units f ON f.code = c.from_code
  JOIN units t ON t.code = c.to_code
 ORDER BY c.uuid;

INSERT INTO warehouses (uuid, name, is_default, is_active, created_at, updated_at) VALUES
  ('01JA0SEED0000000000000000V', 'Main', 1, 1, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z');

INSERT INTO expense_categories (uuid, kind, name, created_at, updated_at) VALUES
  ('01JA0SEED0000000000000000W', 'expense', 'Rent',                    '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED0000000000000000X', 'expense', 'Salaries',                '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED0000000000000000Y', 'expense', 'Electricity and bills',   '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED0000000000000000Z', 'expense', 'Generator fuel',          '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED00000000000000010', 'expense', 'Tea and meals',           '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED00000000000000011', 'expense', 'Repairs and maintenance', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED00000000000000012', 'expense', 'Other expense',           '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED00000000000000013', 'income',  'Scrap sale',              '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),
  ('01JA0SEED00000000000000014', 'income',  'Other income',            '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z');

-- The rules of the due-for-service list; the industry profile adjusts them
-- at setup.
INSERT INTO reminder_rules (kind, is_enabled, days_before, interval_days, interval_km, threshold_paisa, min_age_days, updated_at) VALUES
  ('service_due',  1, 2, 90,   NULL,  NULL,  NULL, '2026-01-01T00:00:00.000Z'),
  ('rotation_due', 0, 2, NULL, 10000, NULL,  NULL, '2026-01-01T00:00:00.000Z'),
  ('product_due',  1, 2, NULL, NULL,  NULL,  NULL, '2026-01-01T00:00:00.000Z'),
  ('dormant',      1, 0, 60,   NULL,  NULL,  NULL, '2026-01-01T00:00:00.000Z'),
  ('credit_due',   1, 0, NULL, NULL,  50000, 15,   '2026-01-01T00:00:00.000Z');
