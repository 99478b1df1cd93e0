-- Membership uses by bill line: the invoice view and a bill opened again for
-- editing find the membership a wash line was taken from.
CREATE INDEX idx_membership_usage_item ON membership_usage (invoice_item_id);
