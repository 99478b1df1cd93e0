#include "commands/registry/router.h"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "core/closing.h"
#include "core/log.h"

namespace qalix::commands::registry {
namespace {

constexpr const char* kTarget = "zuq_lib::commands";

// The worker threads of the command tasks: one per core, at least two, so a
// command that waits on the database lock never holds up a cheap one.
class Pool {
 public:
  asio::thread_pool& get() {
    std::lock_guard l(mu_);
    if (!pool_) pool_ = std::make_unique<asio::thread_pool>(std::max(2u, std::thread::hardware_concurrency()));
    return *pool_;
  }
  // Lets every command that was handed to the pool end. Meanwhile the
  // program is closing (core/closing.h): a command that only reads on its
  // caller's behalf gives up at its next step instead of reading on.
  void stop() {
    std::unique_ptr<asio::thread_pool> p;
    {
      std::lock_guard l(mu_);
      p = std::move(pool_);
    }
    const closing::Scope closing;
    if (p) p->join();
  }

 private:
  std::mutex mu_;
  std::unique_ptr<asio::thread_pool> pool_;
};

Pool& pool() {
  static Pool* p = new Pool();  // never destroyed: tasks may outlive static destruction order
  return *p;
}

Outcome internal_fault(std::string_view name, const char* what) {
  return detail::rejected(AppError::internal("command " + std::string(name) + " threw: " + what));
}

void answer(const Responder& respond, Outcome outcome) {
  try {
    respond(std::move(outcome));
  } catch (const std::exception& e) {
    log::error(kTarget, std::string("responder failed: ") + e.what());
  } catch (...) {
    log::error(kTarget, "responder failed");
  }
}

}  // namespace

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

Outcome run_invocation(AppState& state, const CommandEntry& entry, std::string_view args_json, ShownUser shown) {
  const ShownUserScope claim(shown);
  try {
    json args = json::object();
    if (args_json.find_first_not_of(" \t\r\n") != std::string_view::npos) {
      std::string err;
      if (!wire::parse_json(args_json, args, err))
        return {Outcome::Kind::BadArgs, "invalid args for command `" + std::string(entry.name) + "`: " + err};
    }
    return entry.invoke(state, entry, args);
  } catch (const std::exception& e) {
    return internal_fault(entry.name, e.what());
  } catch (...) {
    return internal_fault(entry.name, "unknown exception");
  }
}

CommandTable::CommandTable(const std::vector<CommandEntry>& entries) {
  by_name_.reserve(entries.size());
  for (const auto& e : entries) by_name_.emplace(e.name, &e);  // a repeated name keeps its first entry
}

const CommandEntry* CommandTable::find(std::string_view name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : it->second;
}

bool CommandTable::route(AppState& state, std::string_view name, std::string args_json, Responder respond,
                         ShownUser shown) const {
  const CommandEntry* entry = find(name);
  if (!entry) return false;
  asio::post(pool().get(), [&state, entry, args = std::move(args_json), respond = std::move(respond), shown]() {
    answer(respond, run_invocation(state, *entry, args, shown));
  });
  return true;
}

bool route_command(AppState& state, std::string_view name, std::string args_json, Responder respond,
                   ShownUser shown) {
  static const CommandTable table(command_list());
  return table.route(state, name, std::move(args_json), std::move(respond), shown);
}

void stop_command_pool() { pool().stop(); }

}  // namespace qalix::commands::registry
