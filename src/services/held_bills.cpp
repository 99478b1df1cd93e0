/*
 * Parks an unfinished bill as checked text and takes it back by reading and deleting it. The
 * private constructor of HeldPayload makes its check the one way from raw text to hold_bill.
 */
#include "services/held_bills.h"

#include <utility>

#include "core/text.h"
#include "core/ulid.h"

namespace qalix::services::held_bills {
namespace {

// Whether every key and text value of `v`, at any depth, keeps the text rule.
bool held_texts_pass(const wire::json& v) {
  // Recurses through objects and arrays; numbers, booleans and null hold no text and pass.
  if (v.is_string()) return !text::has_refused_control(v.get_ref<const std::string&>());
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it)
      if (text::has_refused_control(it.key()) || !held_texts_pass(it.value())) return false;
  } else if (v.is_array()) {
    for (const auto& e : v)
      if (!held_texts_pass(e)) return false;
  }
  return true;
}

}  // namespace

Result<HeldPayload> HeldPayload::check(std::string text) {
  const AppError refused = AppError::validation("errors.tooLong");
  // Measured in bytes and before parsing, so an oversized text costs no parse.
  if (text.size() > kHeldPayloadMaxBytes) return refused;
  wire::json doc;
  std::string err;
  if (!wire::parse_json(text, doc, err) || !held_texts_pass(doc)) return refused;
  // Decoded only to prove the shape; the result is dropped and the original text is what gets
  // stored.
  HeldBillPayload bill;
  if (!wire::decode(doc, bill, err)) {
    // An amount beyond its range answers as the bill's own door would.
    if (auto key = wire::refused_key(err)) return AppError::validation(std::move(*key));
    return refused;
  }
  return HeldPayload(std::move(text));
}

Result<std::vector<db::held_bills::HeldBill>> hold_bill(db::Connection& conn, const UserPublic& user,
                                                        std::string_view label, const HeldPayload& payload,
                                                        TimePoint now, std::string_view at) {
  QX_CHECK(db::held_bills::insert_held_bill(conn, new_ulid(now), label, payload.text(), at, user.id));
  return db::held_bills::load_held_bills(conn);
}

Result<db::held_bills::HeldBill> take_held(db::Connection& conn, std::int64_t id) {
  auto bill = QX_TRY(db::held_bills::find_held_bill(conn, id));
  if (!bill) return AppError(ErrorKind::NotFound);
  // Deleted after the read, as the answer needs the row's content. A failed delete returns its
  // error and hands out no bill.
  QX_CHECK(db::held_bills::delete_held_bill(conn, id));
  return std::move(*bill);
}

}  // namespace qalix::services::held_bills
