#include "harness.h"

#include <unistd.h>

#include <cstdlib>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "app/startup.h"
#include "db/connection.h"

namespace qalix::test {
namespace {

std::filesystem::path make_temp_root() {
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  for (int i = 0; i < 100; ++i) {
    auto p = base / ("qalix-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::error_code ec;
    if (std::filesystem::create_directory(p, ec)) return p;
  }
  ADD_FAILURE() << "cannot make a temporary folder";
  return base / "qalix-test-unusable";
}

// The start every harness's clock reads until its test sets it.
TimePoint harness_start() { return at("2026-10-09T08:15:00.000Z"); }

// Copies `from` to `to` whole: under a name of this process's, renamed, so a
// process starting beside this one finds either no file or all of it.
bool put_in_place(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  const auto part = to.string() + ".part-" + std::to_string(::getpid());
  std::filesystem::copy_file(from, part, std::filesystem::copy_options::overwrite_existing, ec);
  if (!ec) std::filesystem::rename(part, to, ec);
  if (ec) std::filesystem::remove(part, ec);
  return !ec;
}

// The migrated database every harness starts from, and the automatic backup
// a harness's first start writes on it, made once for the test binary:
// beside it in the build folder, named after the binary's size and time (a
// rebuilt binary makes its own and removes its predecessors'). Migrating a
// shop, and writing and checking its start-up backup, cost most of a short
// test's time, several times over under the sanitizers.
class TemplateDb {
 public:
  TemplateDb() {
    const auto shared = shared_path();
    std::error_code ec;
    if (!shared.empty() && std::filesystem::is_regular_file(shared, ec)) {
      file_ = shared;
      find_shared_backup(shared);
      return;
    }
    dir_ = make_temp_root();
    const auto made = migrate();
    if (made.empty()) return;
    file_ = made;
    if (const auto backup = first_start_backup(made); !backup.empty()) {
      backup_ = backup;
      backup_name_ = backup.filename().string();
    }
    if (shared.empty()) return;
    // The backup first: a process that finds the database finds its backup.
    if (!backup_.empty()) {
      const std::filesystem::path beside = shared.string() + std::string(kBackupInfix) + backup_name_;
      if (!put_in_place(backup_, beside)) return;
    }
    if (put_in_place(made, shared)) remove_predecessors(shared);
  }
  ~TemplateDb() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  // Empty when no template could be made.
  const std::filesystem::path& file() const { return file_; }
  // The start-up backup and the name the start gave it; empty when none was made.
  const std::filesystem::path& backup() const { return backup_; }
  const std::string& backup_name() const { return backup_name_; }

 private:
  static constexpr std::string_view kInfix = "-template-";
  static constexpr std::string_view kBackupInfix = ".backup.";

  // Empty when the binary cannot be found.
  static std::filesystem::path shared_path() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const auto size = std::filesystem::file_size(exe, ec);
    if (ec) return {};
    const auto time = std::filesystem::last_write_time(exe, ec);
    if (ec) return {};
    return exe.parent_path() / (exe.filename().string() + std::string(kInfix) + std::to_string(size) + "-" +
                                std::to_string(time.time_since_epoch().count()) + ".db");
  }

  void find_shared_backup(const std::filesystem::path& shared) {
    const auto prefix = shared.filename().string() + std::string(kBackupInfix);
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(shared.parent_path(), ec)) {
      const auto name = e.path().filename().string();
      if (name.starts_with(prefix) && name.ends_with(".db") && e.is_regular_file(ec)) {
        backup_ = e.path();
        backup_name_ = name.substr(prefix.size());
        return;
      }
    }
  }

  // Templates of earlier builds of this binary, and their backups.
  static void remove_predecessors(const std::filesystem::path& shared) {
    const auto own = shared.filename().string();
    const auto prefix = own.substr(0, own.find(kInfix) + kInfix.size());
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(shared.parent_path(), ec)) {
      const auto name = e.path().filename().string();
      if (name.starts_with(prefix) && name.ends_with(".db") && !name.starts_with(own) && e.is_regular_file(ec))
        std::filesystem::remove(e.path(), ec);
    }
  }

  // A first start's database, or empty.
  std::filesystem::path migrate() const {
    auto st = app::start_up(dir_ / "data", app_version());
    if (!st) return {};
    {
      // Each harness starts as a first start: its own identity keys and a
      // clock mark set by its own clock.
      auto db = (*st)->db.lock();
      if (!db->exec("DELETE FROM app_meta").ok()) return {};
    }
    std::move(st).value().reset();  // closing folds the write-ahead log into the file
    const auto db = dir_ / "data" / app::kDatabaseFile;
    std::error_code ec;
    if (std::filesystem::exists(db.string() + "-wal", ec) && std::filesystem::file_size(db.string() + "-wal", ec) > 0)
      return {};  // not a complete file on its own: every harness migrates instead
    return db;
  }

  // The automatic backup a harness's first start writes (a shop with no
  // backup yet, at the harness's clock), made by such a start on a copy of
  // `db`; empty when it wrote none or more than one.
  std::filesystem::path first_start_backup(const std::filesystem::path& db) const {
    const auto probe = dir_ / "probe";
    std::error_code ec;
    std::filesystem::create_directories(probe, ec);
    std::filesystem::copy_file(db, probe / app::kDatabaseFile, ec);
    if (ec) return {};
    if (!app::start_up(probe, app_version(), [] { return harness_start(); })) return {};
    std::vector<std::filesystem::path> written;
    for (const auto& e : std::filesystem::directory_iterator(probe / "backups", ec))
      if (e.path().extension() == ".db" && e.is_regular_file(ec)) written.push_back(e.path());
    return written.size() == 1 ? written.front() : std::filesystem::path();
  }

  std::filesystem::path dir_;
  std::filesystem::path file_;
  std::filesystem::path backup_;
  std::string backup_name_;
};

const TemplateDb& template_db() {
  static TemplateDb t;
  return t;
}

}  // namespace

std::string Answer::code() const {
  return rejected() && body.is_object() && body.contains("code") ? body["code"].get<std::string>() : std::string();
}

std::string Answer::message_key() const {
  return rejected() && body.is_object() && body.contains("messageKey") ? body["messageKey"].get<std::string>()
                                                                        : std::string();
}

std::string Answer::detail_key() const {
  return rejected() && body.is_object() && body.contains("detailKey") && body["detailKey"].is_string()
             ? body["detailKey"].get<std::string>()
             : std::string();
}

json Answer::detail_values() const {
  return rejected() && body.is_object() && body.contains("detailValues") && body["detailValues"].is_object()
             ? body["detailValues"]
             : json::object();
}

std::ostream& operator<<(std::ostream& os, const Answer& a) {
  switch (a.kind) {
    case commands::registry::Outcome::Kind::Ok: os << "Ok "; break;
    case commands::registry::Outcome::Kind::Rejected: os << "Rejected "; break;
    case commands::registry::Outcome::Kind::BadArgs: os << "BadArgs "; break;
  }
  return os << a.text;
}

Harness::Harness(FirstBackup first_backup)
    : root_(make_temp_root()), now_(std::make_shared<TimePoint>(harness_start())) {
  ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
  auto dirs = app::resolve_dirs();
  if (!dirs) {
    ADD_FAILURE() << "no data directory";
    return;
  }
  data_dir_ = dirs->data;
  if (const auto& tpl = template_db(); !tpl.file().empty()) {
    std::error_code ec;
    std::filesystem::create_directories(data_dir_, ec);
    std::filesystem::copy_file(tpl.file(), data_dir_ / app::kDatabaseFile, ec);
    if (ec) {
      std::filesystem::remove(data_dir_ / app::kDatabaseFile, ec);  // start afresh instead
    } else if (first_backup == FirstBackup::taken && !tpl.backup().empty()) {
      const auto backup = data_dir_ / "backups" / tpl.backup_name();
      std::filesystem::create_directories(backup.parent_path(), ec);
      if (!ec) std::filesystem::copy_file(tpl.backup(), backup, ec);
      if (ec) std::filesystem::remove(backup, ec);  // the start writes its own
    }
  }
  restart();
}

Harness::~Harness() {
  state_.reset();
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

void Harness::restart() {
  state_.reset();
  auto now = now_;
  auto st = app::start_up(data_dir_, app_version(), [now] { return *now; });
  if (!st) {
    ADD_FAILURE() << "start-up failed: " << st.error().text();
    return;
  }
  state_ = std::move(st).value();
}

void Harness::set_clock(TimePoint t) { *now_ = t; }
void Harness::set_clock(std::string_view rfc3339) { *now_ = at(rfc3339); }
void Harness::advance(std::chrono::milliseconds d) { *now_ += d; }
TimePoint Harness::now() const { return *now_; }

Answer Harness::call(std::string_view name, const json& args) { return call_text(name, args.dump()); }

Answer Harness::call_shown(ShownUser shown, std::string_view name, const json& args) {
  return call_routed(name, args.dump(), shown);
}

void Harness::exec(const std::string& sql) {
  auto conn = state_->db.lock();
  auto r = conn->exec(sql);
  ASSERT_TRUE(r.ok()) << sql << ": " << r.error().text();
}

std::string Harness::rows(const std::string& sql) {
  auto conn = state_->db.lock();
  auto st = conn->prepare(sql);
  EXPECT_TRUE(st.ok()) << sql;
  std::string out;
  if (!st.ok()) return out;
  while (true) {
    auto has = st->step();
    if (!has.ok() || !*has) break;
    for (int i = 0; i < st->column_count(); ++i) out += std::string(st->lenient_text_at(i).value_or("NULL")) + "|";
    out += "\n";
  }
  return out;
}

std::string Harness::all_rows() {
  std::string out;
  const std::string names =
      rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
  std::size_t start = 0;
  for (std::size_t end = names.find('\n'); end != std::string::npos; end = names.find('\n', start)) {
    const std::string name = names.substr(start, end - start - 1);  // without the closing "|"
    out += name + "\n" + rows("SELECT * FROM \"" + name + "\"");
    start = end + 1;
  }
  return out;
}

Answer Harness::call_text(std::string_view name, std::string args_text) {
  return call_routed(name, std::move(args_text), ShownUser());
}

Answer Harness::call_routed(std::string_view name, std::string args_text, ShownUser shown) {
  Answer a;
  if (!state_) {
    ADD_FAILURE() << "no running back end";
    a.kind = commands::registry::Outcome::Kind::BadArgs;
    return a;
  }
  std::promise<commands::registry::Outcome> done;
  auto fut = done.get_future();
  auto shared = std::make_shared<std::promise<commands::registry::Outcome>>(std::move(done));
  const bool routed =
      commands::registry::route_command(*state_, name, std::move(args_text),
                                        [shared](commands::registry::Outcome o) { shared->set_value(std::move(o)); },
                                        shown);
  commands::registry::Outcome o;
  if (routed) {
    o = fut.get();
  } else {
    o = {commands::registry::Outcome::Kind::BadArgs, commands::registry::not_found_text(name)};
  }
  a.kind = o.kind;
  a.text = o.body;
  if (o.kind == commands::registry::Outcome::Kind::BadArgs) {
    a.body = o.body;
  } else {
    a.body = json::parse(o.body, nullptr, false);
    EXPECT_FALSE(a.body.is_discarded()) << "answer is not JSON: " << o.body;
  }
  return a;
}

}  // namespace qalix::test
