/*
 * Checks that a validation error keeps its message key in the API record.
 */
#include <gtest/gtest.h>

#include "core/error.h"

TEST(ErrorRecord, ValidationKeepsItsKey) {
  auto api = qalix::make_api_error(qalix::AppError::validation("errors.tooLong"));
  EXPECT_EQ(api.code, "validation");
  EXPECT_EQ(api.messageKey, "errors.tooLong");
}
