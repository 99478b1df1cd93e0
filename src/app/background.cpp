/*
 * Runs scheduled backups and registration sends on two threads, and one last backup at exit. Each
 * loop alternates a wait in sleep_for with one cycle function, and both watch the same stop flag
 * under mu_. A cycle that returns an error is logged and the loop goes on, so the next one is the
 * retry.
 */
#include "app/background.h"

#include "core/log.h"
#include "core/time.h"
#include "services/auto_backup.h"
#include "services/registration.h"

namespace qalix::app {
namespace {
constexpr const char* kBackgroundLog = "zuq_lib";
}

BackgroundThreads::BackgroundThreads(AppState& state, BackgroundTimings timings)
    : state_(state), timings_(timings) {
  // Started in the body, once mu_, cv_ and stopping_ are built, since the loops use them at once.
  backup_ = std::thread([this] { backup_loop(); });
  lead_ = std::thread([this] { lead_loop(); });
}

BackgroundThreads::~BackgroundThreads() { stop(); }

void BackgroundThreads::stop() {
  {
    std::lock_guard l(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (backup_.joinable()) backup_.join();
  if (lead_.joinable()) lead_.join();
}

bool BackgroundThreads::sleep_for(std::chrono::milliseconds d) {
  std::unique_lock l(mu_);
  // The predicate is checked before waiting, so a stop set during a cycle is not missed.
  return !cv_.wait_for(l, d, [this] { return stopping_; });
}

void BackgroundThreads::backup_loop() {
  while (sleep_for(timings_.backup_interval)) backup_cycle(state_);
}

void BackgroundThreads::lead_loop() {
  // With the default timings the first attempt comes after 1 minute, the next 14 minutes after
  // that one ends.
  if (!sleep_for(timings_.first_lead)) return;
  do {
    lead_sender_cycle(state_);
  } while (sleep_for(timings_.lead_pause));
}

std::unique_ptr<BackgroundThreads> start_background_threads(AppState& state, BackgroundTimings timings) {
  return std::make_unique<BackgroundThreads>(state, timings);
}

void backup_cycle(AppState& state) {
  if (auto r = services::backup::run_scheduled_backup(state, state.now()); !r)
    log::error(kBackgroundLog, "periodic backup failed: " + r.error().text());
}

void lead_sender_cycle(AppState& state) {
  // The sender takes the database lock itself, only for its reads and
  // writes, never across the network request.
  const std::string at = format_instant(state.now());
  const std::string base_url = services::registration::resolve_api_base_url();
  if (auto r = services::registration::send_pending_registration(state.db, base_url, at); !r)
    log::warn(kBackgroundLog, "registration not sent yet: " + format_app_error(r.error()));
}

void run_exit_handler(AppState& state) {
  if (auto r = services::backup::run_automatic_backup(state, "app close", state.now()); !r)
    log::error(kBackgroundLog, "backup on close failed: " + r.error().text());
}

}  // namespace qalix::app
