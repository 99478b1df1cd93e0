// A running back end with users made by the shop builder (setup is not
// needed), and readers of the rows and audit entries the tests check.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/ulid.h"
#include "db/repo/users.h"
#include "harness.h"
#include "shop/shop_builder.h"

namespace qalix::test {

// A PHC hash with the smallest Argon2id costs, so fixtures stay fast; the
// verifier reads the costs from the string.
inline std::string cheap_hash(const std::string& secret) {
  auto h = fast_secret_hash(secret);
  EXPECT_TRUE(h.ok());
  return h.ok() ? *h : std::string();
}

// A JSON value without key order, for comparing audit images (which the log
// writes with sorted keys) with expectations written in record order.
inline nlohmann::json plain(const json& j) { return nlohmann::json::parse(j.dump()); }

class UsersTest : public HarnessTest {
 protected:
  // Adds an (active unless told) user through the shop builder, with the
  // role's default permissions; returns its id.
  std::int64_t add_user(const std::string& name, const std::string& username, Role role,
                        AuthKind kind = AuthKind::pin, const std::string& secret = "1234", bool active = true) {
    auto conn = h.state().db.lock();
    auto id = in_setup_tx(*conn, [&](db::Connection& c) {
      return test::add_user(c,
                            NewUser{name, username, role, kind, secret, active, std::nullopt, format_instant(h.now())});
    });
    EXPECT_TRUE(id.ok()) << (id.ok() ? "" : id.error().text());
    return id.ok() ? *id : 0;
  }

  void sign_in(std::int64_t id, const std::string& secret = "1234") {
    auto r = h.call("login", {{"userId", id}, {"secret", secret}});
    ASSERT_TRUE(r.ok()) << r;
  }

  // Puts the user into the session slot as a sign-in would leave it,
  // without the sign-in command.
  void open_session(std::int64_t id) {
    auto conn = h.state().db.lock();
    auto rec = db::users::load_user_auth(*conn, id);
    ASSERT_TRUE(rec.ok()) << "no user " << id;
    Session s;
    s.user = rec->user;
    s.last_activity = h.now();
    h.state().session.set(s);
  }

  // Runs SQL that yields one row and returns its columns as JSON (null for
  // SQL NULL), or an empty array without a row.
  json row(const std::string& sql, std::int64_t arg = 0) {
    auto conn = h.state().db.lock();
    auto st = conn->prepare(sql);
    EXPECT_TRUE(st.ok()) << sql;
    json out = json::array();
    if (!st.ok()) return out;
    if (sql.find("?1") != std::string::npos) st->bind(1, arg);
    auto has = st->step();
    if (!has.ok() || !*has) return out;
    for (int i = 0; i < st->column_count(); ++i) {
      if (st->is_null(i))
        out.push_back(nullptr);
      else if (st->type(i) == SQLITE_INTEGER)
        out.push_back(st->int_at(i).value());
      else
        out.push_back(std::string(*st->lenient_text_at(i)));
    }
    return out;
  }

  std::int64_t count(const std::string& sql, std::int64_t arg = 0) {
    auto r = row(sql, arg);
    return r.empty() ? -1 : r[0].get<std::int64_t>();
  }

  // The audit entries with that action, oldest first: {user_id, entity,
  // entity_id, before, after} with the images parsed.
  std::vector<json> audit(const std::string& action) {
    auto conn = h.state().db.lock();
    auto st = conn->prepare(
        "SELECT user_id, entity, entity_id, before_json, after_json FROM audit_log WHERE action = ?1 ORDER BY id");
    EXPECT_TRUE(st.ok());
    std::vector<json> out;
    if (!st.ok()) return out;
    st->bind(1, action);
    while (true) {
      auto has = st->step();
      if (!has.ok() || !*has) break;
      json e;
      e["user_id"] = st->is_null(0) ? json(nullptr) : json(st->int_at(0).value());
      e["entity"] = st->text_at(1).value();
      e["entity_id"] = st->is_null(2) ? json(nullptr) : json(st->text_at(2).value());
      e["before"] = st->is_null(3) ? json(nullptr) : json::parse(st->text_at(3).value());
      e["after"] = st->is_null(4) ? json(nullptr) : json::parse(st->text_at(4).value());
      out.push_back(e);
    }
    return out;
  }

  std::int64_t audit_count() { return count("SELECT COUNT(*) FROM audit_log"); }

  // Every stored audit image and reason, as one text (to search for leaks).
  std::string all_audit_text() {
    auto conn = h.state().db.lock();
    auto st = conn->prepare(
        "SELECT COALESCE(before_json, '') || COALESCE(after_json, '') || COALESCE(reason, '') FROM audit_log");
    std::string all;
    if (!st.ok()) return all;
    while (true) {
      auto has = st->step();
      if (!has.ok() || !*has) break;
      all += st->text_at(0).value() + "\n";
    }
    return all;
  }
};

}  // namespace qalix::test
