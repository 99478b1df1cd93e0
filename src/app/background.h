// The two background threads and the exit handler.
//
// Contract for the two ways the program runs (desktop window, --serve):
//   auto state = open_or_exit(...);                       // start-up done
//   auto threads = start_background_threads(*state);      // right after
//   ... run the event loop / serve until asked to quit ...
//   threads.reset();           // stops both threads promptly (joins them)
//   run_exit_handler(*state);  // the "app close" backup, on the main thread
// `state` must outlive the BackgroundThreads object.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "core/state.h"

namespace qalix::app {

struct BackgroundTimings {
  std::chrono::milliseconds backup_interval{600'000};  // sleep before each scheduled-backup check
  std::chrono::milliseconds first_lead{60'000};        // before the first lead attempt
  std::chrono::milliseconds lead_pause{840'000};       // after each lead attempt
};

// Owns the backup thread and the lead-sender thread. Each sleeps on a
// condition variable, so stop() wakes them at once; a cycle already running
// (a backup holding the database lock, say) is finished first.
class BackgroundThreads {
 public:
  BackgroundThreads(AppState& state, BackgroundTimings timings);
  ~BackgroundThreads();  // stop()
  BackgroundThreads(const BackgroundThreads&) = delete;
  BackgroundThreads& operator=(const BackgroundThreads&) = delete;

  // Wakes and joins both threads; safe to call more than once.
  void stop();

 private:
  // Sleeps up to `d`; false when stop() was called.
  bool sleep_for(std::chrono::milliseconds d);
  void backup_loop();
  void lead_loop();

  AppState& state_;
  BackgroundTimings timings_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::thread backup_;
  std::thread lead_;
};

// Starts both threads (after start-up has built the state).
std::unique_ptr<BackgroundThreads> start_background_threads(AppState& state, BackgroundTimings timings = {});

// One check of the backup thread: run_scheduled_backup, logging a failure
// as "periodic backup failed: …".
void backup_cycle(AppState& state);

// One attempt of the lead sender: sends a queued setup lead, logging a
// failure as "registration not sent yet: …".
void lead_sender_cycle(AppState& state);

// The exit handler: the automatic backup with the reason "app close" (when
// automatic backups are on); a failure is logged as "backup on close
// failed: …". Takes the database lock itself; waits for a backup in progress.
void run_exit_handler(AppState& state);

}  // namespace qalix::app
