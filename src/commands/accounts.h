// The records and enums of `src/commands/accounts` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire.h"

namespace qalix::commands::accounts {

struct AdjustBalanceInput {
  std::int64_t customerId = 0;
  // Positive: the customer owes more; negative: less.
  std::int64_t amountPaisa = 0;
  std::string reason;
  bool operator==(const AdjustBalanceInput&) const = default;
};
QX_RECORD(AdjustBalanceInput, "src/commands/accounts", customerId, amountPaisa, reason)

struct OpeningInput {
  std::int64_t customerId = 0;
  // Positive: owed to the shop; negative: an advance.
  std::int64_t amountPaisa = 0;
  std::string asOfDate;
  std::string note;
  bool operator==(const OpeningInput&) const = default;
};
QX_RECORD(OpeningInput, "src/commands/accounts", customerId, amountPaisa, asOfDate, note)

struct RecoveryRow {
  std::int64_t id = 0;
  std::string businessDate;
  std::int64_t customerId = 0;
  std::string customer;
  std::int64_t amountPaisa = 0;
  std::string paymentType;
  std::string reference;
  std::optional<std::string> invoiceNo;
  std::optional<std::string> receivedBy;
  bool operator==(const RecoveryRow&) const = default;
};
QX_RECORD(RecoveryRow, "src/commands/accounts", id, businessDate, customerId, customer, amountPaisa, paymentType, reference, invoiceNo, receivedBy)

struct PromiseRow {
  std::int64_t invoiceId = 0;
  std::string invoiceNo;
  std::string businessDate;
  std::string promissoryDate;
  std::int64_t customerId = 0;
  std::string customer;
  std::string phone;
  std::int64_t creditPaisa = 0;
  std::int64_t balancePaisa = 0;
  bool overdue = false;
  bool operator==(const PromiseRow&) const = default;
};
QX_RECORD(PromiseRow, "src/commands/accounts", invoiceId, invoiceNo, businessDate, promissoryDate, customerId, customer, phone, creditPaisa, balancePaisa, overdue)

}  // namespace qalix::commands::accounts
