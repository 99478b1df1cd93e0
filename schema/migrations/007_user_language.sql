-- Migration 7: Phase 9: each user may choose their own language.

-- Null = the shop's language.
ALTER TABLE users ADD COLUMN language TEXT CHECK (language IN ('en', 'ur'));
