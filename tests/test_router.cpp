// The router and argument decoding, over a small list of test-only commands
// whose handlers count their runs, so a refusal can be shown to have
// happened before any of a command's own work.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <set>
#include <stdexcept>

#include "commands/registry/bindings.h"
#include "commands/registry/router.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::probe {

// Shared by all handlers that count, and atomic because calls routed close together may overlap. A
// test that reads 0 here knows no counting handler body was entered.
std::atomic<int> runs{0};

// Holds three sorts of field so the tests can tell them apart: a required one, an optional one
// that is written as null when empty, and two that vanish from the JSON when empty.
struct Filter {
  std::string q;
  std::optional<std::int64_t> limit;
  wire::MayBeAbsent<bool> fits;
  wire::MayBeAbsent<bool> quickSale;
};
// The order given here matters: it is the order of the keys in an answer and of the values when a
// record comes as an array, so ["oil",3,true,true] fills q, limit, fits, quickSale. The keys
// travel exactly as spelled.
QX_RECORD(Filter, "tests/probe", q, limit, fits, quickSale)

enum class Kind { pin, password };
// The texts are the enumerator names and are matched with case, so "password" decodes and
// "Password" is refused.
QX_ENUM(Kind, "tests/probe", pin, password)

Result<std::int64_t> login(AppState&, std::int64_t user_id, const std::string& secret) {
  ++runs;
  // Both arguments shape the result, so one number shows that both were decoded: user 40 with
  // secret "12" gives 42, and an empty secret gives the user id back.
  return user_id + static_cast<std::int64_t>(secret.size());
}
Result<void> logout(AppState&) {
  ++runs;
  return {};
}
Result<std::int64_t> forbidden(AppState&) {
  ++runs;
  // Built from the kind alone; the answer's code and message key both follow from it, and no
  // detail key is written.
  return AppError(ErrorKind::Forbidden);
}
Result<std::int64_t> fault(AppState&) {
  ++runs;
  // This text must not reach the caller. The answer expected for it carries only the code
  // "internal".
  return AppError::database("disk I/O error");
}
Result<std::int64_t> full(AppState&) {
  ++runs;
  // The first text becomes the messageKey of the answer and the second its detailKey.
  return AppError::validation("errors.quantity", "errors.levelVariantFull");
}
Result<std::int64_t> throws(AppState&) {
  ++runs;
  // The exception has to be caught between here and the callback, and answered just as the
  // returned database error of fault is.
  throw std::runtime_error("boom");
}
Result<Filter> echo_filter(AppState&, const Filter& f) {
  ++runs;
  // Handing the decoded record straight back lets the answer show what decoding made of absent,
  // null and positional values.
  return f;
}
Result<wire::Page<Filter>> page_one(AppState&, std::optional<std::int64_t> limit) {
  ++runs;
  wire::Page<Filter> p;
  // A total of -1 marks a limit that was left out, which no test passes as a real limit; a given 4
  // comes back as 4.
  p.total = limit.value_or(-1);
  return p;
}
Result<wire::Page<Filter>> page_two(AppState&, bool include_inactive) {
  ++runs;
  wire::Page<Filter> p;
  // Turns the flag into a number the answer can show, since the page itself has no rows.
  p.total = include_inactive ? 1 : 0;
  return p;
}
// Its name is the beginning of exchange_value. A lookup that matched only a prefix would confuse
// the two, and each returns its own name to show which one ran.
Result<std::string> exchange(AppState&) { return std::string("exchange"); }
Result<std::string> exchange_value(AppState&) { return std::string("exchange_value"); }
Result<Kind> kind(AppState&, Kind k) {
  ++runs;
  return k;
}

// Feeds the routing table, the type description and the bindings generator alike. Positions count:
// the type description test reads entry 1 as logout and entry 7 as page_two, so a new command
// belongs at the end.
const std::vector<commands::registry::CommandEntry>& list() {
  // Built on the first call and kept until the program ends, so the reference returned stays valid
  // for tables made from it.
  static const std::vector<commands::registry::CommandEntry> l = {
      QX_COMMAND("login", probe::login, "user_id", "secret"),
      QX_COMMAND("logout", probe::logout),
      QX_COMMAND("forbidden", probe::forbidden),
      QX_COMMAND("fault", probe::fault),
      QX_COMMAND("throws", probe::throws),
      QX_COMMAND("echo_filter", probe::echo_filter, "filter"),
      QX_COMMAND("page_one", probe::page_one, "limit"),
      QX_COMMAND("page_two", probe::page_two, "include_inactive"),
      QX_COMMAND("exchange", probe::exchange),
      QX_COMMAND("exchange_value", probe::exchange_value),
      QX_COMMAND("kind", probe::kind, "kind"),
      QX_COMMAND("full", probe::full),
  };
  return l;
}

}  // namespace qalix::probe

namespace qalix {
namespace {

using commands::registry::Outcome;
using json = wire::json;

// The router needs no schema: a bare state over an in-memory database.
class RouterTest : public ::testing::Test {
 protected:
  // The handlers in the test list ignore the state they are given, so a database without any
  // tables is enough for them.
  static std::unique_ptr<AppState> bare_state() {
    auto conn = db::Connection::open_main(":memory:");
    // An ASSERT macro cannot be used here, because it returns from the function without a value.
    EXPECT_TRUE(conn.ok());
    return std::make_unique<AppState>(std::move(conn).value(), std::filesystem::path(), "0.0.0");
  }

  // Routes through the test table and waits; nullopt when not routed.
  std::optional<Outcome> run(std::string_view name, std::string args) {
    std::promise<Outcome> p;
    auto f = p.get_future();
    // A promise can only be moved, so a lambda holding it directly could not be copied. The shared
    // pointer keeps the lambda copyable and the promise alive as long as a copy of the callback
    // exists. The future was taken before the move and stays tied to it.
    auto shared = std::make_shared<std::promise<Outcome>>(std::move(p));
    // False means that the name is unknown and the callback will not be called, so this returns
    // before waiting on the future.
    if (!table_.route(*state_, name, std::move(args), [shared](Outcome o) { shared->set_value(std::move(o)); }))
      return std::nullopt;
    // Blocks until the callback has delivered. A routed command that never answered would hang the
    // test here.
    return f.get();
  }
  // The counter is a global and outlives the fixture, so without this reset a test would also see
  // the runs of those before it.
  void SetUp() override { probe::runs = 0; }

  // GoogleTest makes a new fixture object for each test, so each one gets its own state and its
  // own in-memory database.
  std::unique_ptr<AppState> state_ = bare_state();
  commands::registry::CommandTable table_{probe::list()};
};

// Arguments are looked up under their camel-case keys, in parameter order, and the first one
// missing is the one named.
TEST_F(RouterTest, MissingArgumentIsRefusedBeforeTheHandler) {
  struct Case {
    const char* args;
    const char* text;
  };
  // In the third case user_id is just an unknown key, so userId still counts as missing. In the
  // last case an array is not read by position: it has no keys at all, so the first parameter is
  // reported.
  const Case cases[] = {
      {R"({"secret":"1234"})",
       "invalid args `userId` for command `login`: command login missing required key userId"},
      {R"({"userId":7})", "invalid args `secret` for command `login`: command login missing required key secret"},
      {R"({"user_id":7,"secret":"1234"})",
       "invalid args `userId` for command `login`: command login missing required key userId"},
      {"[7, \"1234\"]", "invalid args `userId` for command `login`: command login missing required key userId"},
  };
  for (const auto& c : cases) {
    auto o = run("login", c.args);
    ASSERT_TRUE(o) << c.args;
    EXPECT_EQ(o->kind, Outcome::Kind::BadArgs) << c.args;
    EXPECT_EQ(o->body, c.text) << c.args;
  }
  // Login would have raised this on entry, so zero shows that all four refusals came before it.
  EXPECT_EQ(probe::runs, 0);
}

// Covers wrong types, numbers out of range, duplicate keys, broken text and lone surrogates. A
// fault in one argument names that argument; a fault in the JSON as a whole names only the
// command.
TEST_F(RouterTest, MalformedArgumentsAreRefusedWithoutEchoingValues) {
  struct Case {
    std::string args;
    std::string text;  // the whole refusal, or its beginning when it ends in "…"
  };
  // 9223372036854775808 is one above the largest 64-bit integer and -9223372036854775809 one below
  // the smallest: both must be refused, not wrapped, and such integers do appear in the text. The
  // literal with \xff is split in two because the hex escape would otherwise swallow the digits
  // 765 that follow. In the array case the type is judged first, so the surrogate inside it goes
  // unmentioned.
  const Case cases[] = {
      {R"({"userId":"98765","secret":"1234"})",
       "invalid args `userId` for command `login`: invalid type: a string, expected a 64-bit integer"},
      {R"({"userId":1.5,"secret":"1234"})",
       "invalid args `userId` for command `login`: invalid type: a number with a fraction, expected a 64-bit integer"},
      {R"({"userId":1,"secret":98765})",
       "invalid args `secret` for command `login`: invalid type: an integer, expected a string"},
      {R"({"userId":1,"secret":null})", "invalid args `secret` for command `login`: invalid type: null, expected a string"},
      {R"({"userId":1,"userId":2,"secret":"98765"})",
       "invalid args `userId` for command `login`: duplicate field `userId`"},
      {R"({"userId":1,"secret":"98765)", "invalid args for command `login`: invalid JSON: …"},
      {R"({"userId":9223372036854775808,"secret":"98765"})",
       "invalid args `userId` for command `login`: invalid value: integer `9223372036854775808`, expected a 64-bit "
       "integer"},
      {R"({"userId":-9223372036854775809,"secret":"x"})",
       "invalid args `userId` for command `login`: invalid value: integer `-9223372036854775809`, expected a 64-bit "
       "integer"},
      {R"({"userId":123456789012345678901234567890,"secret":"x"})",
       "invalid args `userId` for command `login`: invalid value: integer `123456789012345678901234567890`, expected "
       "a 64-bit integer"},
      {"{\"userId\":1,\"secret\":\"98\xff" "765\"}", "invalid args for command `login`: invalid JSON: invalid text …"},
      {R"({"userId":1,"secret":"98765\ud800"})",
       "invalid args `secret` for command `login`: invalid value: a string with a lone surrogate, expected a string"},
      {R"({"userId":1,"secret":"98765\ud800\u0041"})",
       "invalid args `secret` for command `login`: invalid value: a string with a lone surrogate, expected a string"},
      {R"({"userId":1,"secret":"98765\udc00\ud800"})",
       "invalid args `secret` for command `login`: invalid value: a string with a lone surrogate, expected a string"},
      {R"({"userId":1,"secret":["98765\ud800"]})",
       "invalid args `secret` for command `login`: invalid type: an array, expected a string"},
      {R"({"userId":1,"secret":"98765","\ud800":1})", "invalid args for command `login`: invalid JSON: invalid text …"},
      {std::string(100, '[') + std::string(100, ']'), "invalid args for command `login`: invalid JSON: nesting too deep"},
      {R"({"userId":1,"secret":"x"} trailing)", "invalid args for command `login`: invalid JSON: …"},
  };
  for (const auto& c : cases) {
    auto o = run("login", c.args);
    ASSERT_TRUE(o) << c.args;
    EXPECT_EQ(o->kind, Outcome::Kind::BadArgs) << c.args;
    // The ellipsis takes three bytes in UTF-8, so cutting three leaves the fixed beginning.
    // "invalid JSON: …" is thus compared up to the space after the colon, and the parser's own
    // wording may vary.
    if (c.text.ends_with("…"))
      EXPECT_TRUE(o->body.starts_with(c.text.substr(0, c.text.size() - 3))) << c.args << " -> " << o->body;
    else
      EXPECT_EQ(o->body, c.text) << c.args;
    // 98765 is the marker planted in many of the values. Where only the beginning of the text was
    // compared, this is the check on the rest of it.
    EXPECT_EQ(o->body.find("98765"), std::string::npos) << "a value was echoed: " << o->body;
  }
  EXPECT_EQ(probe::runs, 0);
}

// Only keys that the command knows are checked for repeats: a second userId is refused elsewhere,
// while a second extra passes. The answer is 40 plus the two characters of the secret.
TEST_F(RouterTest, UnknownKeysAreIgnoredEvenWhenRepeated) {
  auto o = run("login", R"({"userId":40,"secret":"12","extra":1,"extra":2,"more":{"a":[1,{"b":null}]}})");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->kind, Outcome::Kind::Ok);
  EXPECT_EQ(o->body, "42");
  EXPECT_EQ(probe::runs, 1);
}

TEST_F(RouterTest, OnlyTheExactNameIsRouted) {
  // Each name differs from a real one by case, a space, a newline or a missing letter, or is
  // empty, so any trimming or case folding in the lookup would show.
  for (const char* name : {"Login", "login ", " login", "", "logi", "login\n", "LOGIN"}) {
    EXPECT_FALSE(run(name, "{}")) << "'" << name << "'";
  }
  EXPECT_EQ(probe::runs, 0);
  EXPECT_EQ(run("exchange", "{}")->body, "\"exchange\"");
  EXPECT_EQ(run("exchange_value", "{}")->body, "\"exchange_value\"");
  EXPECT_EQ(commands::registry::not_found_text("Login"), "Command Login not found");
}

// Uses the program's own command list instead of the test table. The callback must stay untouched
// when the result is false, since the false return is already the whole answer.
TEST_F(RouterTest, UnknownNameThroughTheProgramsRouter) {
  bool answered = false;
  EXPECT_FALSE(commands::registry::route_command(*state_, "no_such_command", "{}", [&](Outcome) { answered = true; }));
  EXPECT_FALSE(answered);
}

TEST_F(RouterTest, AnswersAndErrors) {
  // An empty argument text is accepted for a command without parameters, and a result of void is
  // answered as null.
  auto nothing = run("logout", "");
  EXPECT_EQ(nothing->kind, Outcome::Kind::Ok);
  EXPECT_EQ(nothing->body, "null");

  struct Case {
    const char* name;
    const char* body;
  };
  // Every failure of a handler is an ApiError object, never a plain text;
  // faults (a thrown exception too) are shown only as "internal".
  const Case cases[] = {
      {"forbidden", R"({"code":"forbidden","messageKey":"errors.forbidden"})"},
      {"fault", R"({"code":"internal","messageKey":"errors.internal"})"},
      {"throws", R"({"code":"internal","messageKey":"errors.internal"})"},
      // A refusal that names what it concerns carries that key third.
      {"full", R"({"code":"validation","messageKey":"errors.quantity","detailKey":"errors.levelVariantFull"})"},
  };
  for (const auto& c : cases) {
    auto o = run(c.name, "{}");
    ASSERT_TRUE(o);
    // Rejected means that the handler ran and failed, unlike BadArgs, where it was never reached.
    EXPECT_EQ(o->kind, Outcome::Kind::Rejected) << c.name;
    EXPECT_EQ(o->body, c.body) << c.name;
  }
}

TEST_F(RouterTest, RecordArguments) {
  struct Case {
    const char* args;
    bool ok;
    const char* answer;  // the result, or the refusal text
  };
  // Limit is written as null when it is absent, while a null fits is treated as absent and
  // disappears. As an object the record may omit limit, but as an array it may not: ["oil"] is too
  // short, ["oil",null] is enough. The length message counts all four fields, even those that may
  // be left off.
  const Case cases[] = {
      // Keys that may be absent may be left out; a nullable key reads as null.
      {R"({"filter":{"q":"oil"}})", true, R"({"q":"oil","limit":null})"},
      {R"({"filter":{"q":"oil","limit":5,"fits":true,"quickSale":false}})", true,
       R"({"q":"oil","limit":5,"fits":true,"quickSale":false})"},
      {R"({"filter":{"q":"oil","limit":null,"fits":null}})", true, R"({"q":"oil","limit":null})"},
      // The required key never may.
      {R"({"filter":{"limit":5,"fits":true}})", false,
       "invalid args `filter` for command `echo_filter`: missing field `q`"},
      {R"({"filter":{"q":"a","q":"b"}})", false,
       "invalid args `filter` for command `echo_filter`: duplicate field `q`"},
      {R"({"filter":{"q":"a","fits":"yes"}})", false,
       "invalid args `filter` for command `echo_filter`: invalid type: a string, expected a boolean at fits"},
      // A record may also come as the array of its values; trailing keys
      // that may be absent may be left off.
      {R"({"filter":["oil",null]})", true, R"({"q":"oil","limit":null})"},
      {R"({"filter":["oil",3,true,true]})", true, R"({"q":"oil","limit":3,"fits":true,"quickSale":true})"},
      {R"({"filter":["oil"]})", false,
       "invalid args `filter` for command `echo_filter`: invalid length 1, expected struct Filter with 4 elements"},
      {R"({"filter":["oil",1,true,true,1]})", false,
       "invalid args `filter` for command `echo_filter`: invalid length 5, expected struct Filter with 4 elements"},
      {R"({"filter":"oil"})", false,
       "invalid args `filter` for command `echo_filter`: invalid type: a string, expected struct Filter"},
  };
  for (const auto& c : cases) {
    auto o = run("echo_filter", c.args);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->kind, c.ok ? Outcome::Kind::Ok : Outcome::Kind::BadArgs) << c.args << " -> " << o->body;
    EXPECT_EQ(o->body, c.answer) << c.args;
  }
}

TEST_F(RouterTest, EnumsTravelAsTheirTexts) {
  EXPECT_EQ(run("kind", R"({"kind":"password"})")->body, "\"password\"");
  auto bad = run("kind", R"({"kind":"Password"})");
  EXPECT_EQ(bad->kind, Outcome::Kind::BadArgs);
  // The message repeats the unknown text and lists the variants in the order of their declaration.
  EXPECT_EQ(bad->body, "invalid args `kind` for command `kind`: unknown variant `Password`, expected `pin` or `password`");
  // A variant may also come as an object with its name as the single key and null as the value.
  // The answer is still the plain text.
  EXPECT_EQ(run("kind", R"({"kind":{"pin":null}})")->body, "\"pin\"");
  EXPECT_EQ(run("kind", R"({"kind":7})")->body,
            "invalid args `kind` for command `kind`: invalid type: an integer, expected string or map");
}

TEST_F(RouterTest, NullableArgumentMayBeLeftOut) {
  // A missing nullable key decodes as empty, so page_one falls back to -1 instead of being
  // refused.
  EXPECT_EQ(run("page_one", "{}")->body, R"({"rows":[],"total":-1})");
  EXPECT_EQ(run("page_one", R"({"limit":4})")->body, R"({"rows":[],"total":4})");
  EXPECT_EQ(run("page_two", R"({"includeInactive":true})")->body, R"({"rows":[],"total":1})");
  // The snake-case key is ignored as unknown, and a plain bool has no empty value to fall back on,
  // so the argument is missing.
  EXPECT_EQ(run("page_two", R"({"include_inactive":true})")->kind, Outcome::Kind::BadArgs);
}

TEST_F(RouterTest, EachInvocationIsAnsweredOnceByItsOwnTask) {
  constexpr int kCalls = 64;
  // Sized once and never grown, because the callbacks keep pointers to its elements and a
  // reallocation would leave them dangling.
  std::vector<std::promise<Outcome>> promises(kCalls);
  std::vector<std::future<Outcome>> futures;
  std::atomic<int> answers{0};
  // Taken in index order before anything is routed, so futures[i] belongs to the call with index
  // i.
  for (auto& p : promises) futures.push_back(p.get_future());
  for (int i = 0; i < kCalls; ++i) {
    auto* p = &promises[i];
    // The secret is empty, so call i answers i * 10, for example 70 for call 7, and a mixed-up
    // answer would show.
    ASSERT_TRUE(table_.route(*state_, "login", json{{"userId", i * 10}, {"secret", ""}}.dump(),
                             [p, &answers](Outcome o) {
                               // Must come before set_value: once the last future is ready the
                               // test reads this counter, and an increment made afterwards could
                               // be missed.
                               ++answers;
                               p->set_value(std::move(o));
                             }));
  }
  // Waits by index, whatever order the calls finish in.
  for (int i = 0; i < kCalls; ++i) EXPECT_EQ(futures[i].get().body, std::to_string(i * 10));
  EXPECT_EQ(answers, kCalls);
  EXPECT_EQ(probe::runs, kCalls);
}

TEST(CamelCase, ParameterNamesTravelInLowerCamelCase) {
  // An underscore is dropped and the letter after it raised. Digits stay in place, so customer_id2
  // becomes customerId2, and names without an underscore are unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"include_inactive", "includeInactive"}, {"admin_user_id", "adminUserId"}, {"user_id", "userId"},
      {"q", "q"},                              {"id", "id"},                     {"except", "except"},
      {"new_secret", "newSecret"},             {"from_date", "fromDate"},        {"customer_id2", "customerId2"},
  };
  for (const auto& [snake, camel] : cases) EXPECT_EQ(commands::registry::camel_case(snake), camel);
}

TEST(TypeDescription, PageIsEnteredOnceAndKeysKeepTheirMarks) {
  wire::TypeCollection types;
  std::vector<commands::registry::SignatureDescription> sigs;
  // All commands describe themselves into one collection, so a type used by several of them can be
  // entered more than once if the collection does not notice.
  for (const auto& e : probe::list()) sigs.push_back(e.describe(e, types));
  int pages = 0;
  std::string filter_def;
  for (const auto& t : types.types()) {
    if (t.name == "Page") ++pages;
    if (t.name == "Filter") filter_def = t.definition;
  }
  // Two commands return a Page of Filter, yet the generic type must appear a single time.
  EXPECT_EQ(pages, 1);
  // The leading spaces and the closing semicolon are part of the search, so an added question mark
  // or a changed type would not match.
  EXPECT_NE(filter_def.find("  q: string;"), std::string::npos) << filter_def;
  EXPECT_NE(filter_def.find("  limit: number | null;"), std::string::npos) << filter_def;
  EXPECT_NE(filter_def.find("  fits?: boolean;"), std::string::npos) << filter_def;
  EXPECT_NE(filter_def.find("  quickSale?: boolean;"), std::string::npos) << filter_def;
  // page_two's argument travels under its camel-case key.
  ASSERT_EQ(sigs[7].args.size(), 1u);
  EXPECT_EQ(sigs[7].args[0].key, "includeInactive");
  EXPECT_EQ(sigs[7].result, "Page<Filter>");
  // A command without a result is described as null, the same text that its answer carries.
  EXPECT_EQ(sigs[1].result, "null");
}

}  // namespace
}  // namespace qalix

namespace qalix {
namespace {

TEST(Bindings, OneMethodPerCommandWithPositionalArguments) {
  std::string conflict;
  // An empty text signals that generation failed, and conflict is then printed as the reason.
  const std::string ts = commands::registry::generate_bindings(probe::list(), &conflict);
  ASSERT_FALSE(ts.empty()) << conflict;
  const char* expected[] = {
      "    login: (userId: number, secret: string) => call<number>(invoke, \"login\", { userId, secret }),\n",
      "    logout: () => call<null>(invoke, \"logout\", {}),\n",
      "    echoFilter: (filter: Filter) => call<Filter>(invoke, \"echo_filter\", { filter }),\n",
      "    pageOne: (limit: number | null) => call<Page<Filter>>(invoke, \"page_one\", { limit }),\n",
      "    pageTwo: (includeInactive: boolean) => call<Page<Filter>>(invoke, \"page_two\", { includeInactive }),\n",
      "    exchangeValue: () => call<string>(invoke, \"exchange_value\", {}),\n",
      "export type Kind = \"pin\" | \"password\";\n",
      "export type Filter = {\n  q: string;\n  limit: number | null;\n  fits?: boolean;\n  quickSale?: boolean;\n};\n",
      "export type Page<T> = { rows: T[]; total: number };\n",
      "export type ApiError = { code: string; messageKey: string; detailKey?: string; detailValues?: Record<string, string> };\n",
      "export function makeCommandBindings(invoke: Invoke) {\n",
  };
  // Each fragment is searched for on its own, so the order of the output is free, but spacing and
  // line ends within a fragment are not. Methods take camel-case names while the name passed to
  // call stays as registered: echoFilter calls "echo_filter".
  for (const char* line : expected) EXPECT_NE(ts.find(line), std::string::npos) << line << "\n--- in ---\n" << ts;
  // A method resolves to the result itself: no ok/error envelope to unwrap again.
  EXPECT_EQ(ts.find("status: \"ok\""), std::string::npos) << ts;
  EXPECT_EQ(ts.find("status: \"error\""), std::string::npos) << ts;
  EXPECT_NE(ts.find("function call<T>(invoke: Invoke, cmd: string, args: Record<string, unknown>): Promise<T> {\n"),
            std::string::npos)
      << ts;
  if (const char* out = std::getenv("QALIX_BINDINGS_SAMPLE")) {  // for checking the output with tsc by hand
    // Overwrites the file that the variable names; the temporary stream closes it at the end of
    // the statement. With the variable unset nothing is written.
    std::ofstream(out) << ts;
  }
}

}  // namespace
}  // namespace qalix
