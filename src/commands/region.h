// The region command group: the regional settings (how money, numbers, dates
// and tax words look) and the invoice and print settings, each read and saved
// whole. Saves are for admins and write one audit entry each.
#pragma once

#include "core/error.h"
#include "core/state.h"
#include "db/repo/settings_invoice.h"
#include "db/repo/settings_regional.h"

namespace qalix::commands::region {

// The stored regional settings, read under the database lock, which is
// released on every path. The caller must not hold the lock.
Result<db::settings::RegionalSettings> fetch_regional_settings(AppState& state);

// The stored regional settings; no guard (answers before sign-in too).
Result<db::settings::RegionalSettings> regional_settings(AppState& state);

// Validates and normalises `input`, stores it with an audit entry
// ("settings_change" on "region" 0) and answers the record read back inside
// the same transaction. Admins only; nothing is written on a refusal.
Result<db::settings::RegionalSettings> save_regional_settings(AppState& state,
                                                              const db::settings::RegionalSettings& input);

// The stored invoice settings; any signed-in user.
Result<db::settings::InvoiceSettings> invoice_settings(AppState& state);

// The checks a save applies, in order, and the record it stores: the prefix
// normalised, the number patterns and the caption trimmed. Validation with the
// key of the first failing check.
Result<db::settings::InvoiceSettings> validate_invoice_settings_input(const db::settings::InvoiceSettings& input);

// Validates `input`, stores it with an audit entry ("settings_change" on
// "settings" 0) and answers the record read back inside the same
// transaction. Admins only; nothing is written on a refusal.
Result<db::settings::InvoiceSettings> save_invoice_settings(AppState& state,
                                                            const db::settings::InvoiceSettings& input);

}  // namespace qalix::commands::region
