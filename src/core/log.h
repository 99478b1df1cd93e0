// The program's log: records of level info and above go to standard output
// and to "Qalix.log" in the log directory, one line each:
//   [YYYY-MM-DD][HH:MM:SS][target][LEVEL] message      (UTC)
// A write that would take the file past kLogFileLimit bytes deletes the file
// and begins it anew, so only one file ever remains. Debug records are
// dropped. Safe to call from any thread; before init() only stdout is used.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qalix::log {

inline constexpr std::uintmax_t kLogFileLimit = 2000000;
inline constexpr const char* kLogFileName = "Qalix.log";

enum class Level { Debug, Info, Warn, Error };

// Opens (creating the folder when missing) the log file in `dir`.
// `to_stdout` false silences the console output (tests).
// Returns false with `err` set when the folder or file cannot be made.
bool init(const std::filesystem::path& dir, bool to_stdout, std::string* err);
// Stops writing to the file (tests).
void shutdown();
// The directory given to init(), empty before.
std::filesystem::path directory();

// Formats one line as it is written, without the line feed.
std::string format_line(std::int64_t unix_ms, std::string_view target, Level level, std::string_view msg);

void write(Level level, std::string_view target, std::string_view msg);
inline void debug(std::string_view target, std::string_view msg) { write(Level::Debug, target, msg); }
inline void info(std::string_view target, std::string_view msg) { write(Level::Info, target, msg); }
inline void warn(std::string_view target, std::string_view msg) { write(Level::Warn, target, msg); }
inline void error(std::string_view target, std::string_view msg) { write(Level::Error, target, msg); }

}  // namespace qalix::log
