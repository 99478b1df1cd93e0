/*
 * Reads the shop's phone flag under a database lock held for the call.
 */
#include "services/phone.h"

namespace qalix::services::phone {

Result<bool> load_pk_phone_flag(AppState& state) {
  auto db = state.db.lock();
  return is_pk_shop(db.conn());
}

}  // namespace qalix::services::phone
