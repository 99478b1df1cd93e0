-- Migration 8: Global: regional settings.
--
-- The defaults reproduce the behaviour of the earlier releases (Pakistan), so
-- an existing shop sees no change; a new shop fills them in the setup wizard.
-- Money columns keep their historical _paisa names: one unit of any currency
-- is 100 minor units, and currencies with three decimals are out of scope.

ALTER TABLE shop_settings ADD COLUMN country_code TEXT NOT NULL DEFAULT 'PK';
ALTER TABLE shop_settings ADD COLUMN currency_code TEXT NOT NULL DEFAULT 'PKR';
ALTER TABLE shop_settings ADD COLUMN currency_symbol TEXT NOT NULL DEFAULT 'Rs.';
ALTER TABLE shop_settings ADD COLUMN currency_symbol_after INTEGER NOT NULL DEFAULT 0;
ALTER TABLE shop_settings ADD COLUMN currency_symbol_space INTEGER NOT NULL DEFAULT 1;
ALTER TABLE shop_settings ADD COLUMN money_decimals INTEGER NOT NULL DEFAULT 0 CHECK (money_decimals IN (0, 2));
ALTER TABLE shop_settings ADD COLUMN number_format TEXT NOT NULL DEFAULT 'comma_dot'
  CHECK (number_format IN ('comma_dot', 'dot_comma', 'space_comma', 'indian'));
ALTER TABLE shop_settings ADD COLUMN date_format TEXT NOT NULL DEFAULT 'DD-MM-YYYY'
  CHECK (date_format IN ('DD-MM-YYYY', 'DD/MM/YYYY', 'MM/DD/YYYY', 'YYYY-MM-DD'));
ALTER TABLE shop_settings ADD COLUMN tax_name TEXT NOT NULL DEFAULT 'GST';
ALTER TABLE shop_settings ADD COLUMN tax_invoice_title TEXT NOT NULL DEFAULT 'Sales Tax Invoice';
ALTER TABLE shop_settings ADD COLUMN tax_id_label TEXT NOT NULL DEFAULT 'NTN';
ALTER TABLE shop_settings ADD COLUMN tax_reg_label TEXT NOT NULL DEFAULT 'GST no.';
ALTER TABLE shop_settings ADD COLUMN id_doc_label TEXT NOT NULL DEFAULT 'CNIC';
ALTER TABLE shop_settings ADD COLUMN cash_denominations_json TEXT NOT NULL
  DEFAULT '[500000,100000,50000,10000,5000,2000,1000,500,200,100]';
