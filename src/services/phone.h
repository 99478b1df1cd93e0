// The shop's phone rules: whether the Pakistani forms apply, and the pure
// normalisers of core/phone under the family's name, so the services and
// commands that clean a phone or a CNIC spell it one way.
#pragma once

#include "core/error.h"
#include "core/phone.h"
#include "core/state.h"
#include "db/repo/settings.h"

namespace qalix::services::phone {

using qalix::phone::clean_phone_field;
using qalix::phone::keep_digits;
using qalix::phone::normalize_cnic;
using qalix::phone::normalize_phone;
using qalix::phone::NormalizedPhone;

// True exactly when shop_settings.country_code is two characters equal to
// "PK" without regard to ASCII case (not trimmed). The caller holds the
// database lock.
using db::settings::is_pk_shop;

// Takes the database lock, reads is_pk_shop and releases it. For commands,
// before they validate their input.
Result<bool> load_pk_phone_flag(AppState& state);

}  // namespace qalix::services::phone
