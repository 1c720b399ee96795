#pragma once
// One process-wide logger: info and above, to standard output and to "Orvelle.log" in the log directory.
// Records are written whole from any thread; a record that cannot be written is dropped.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include <fmt/format.h>

namespace orvelle::log {

enum class Level { error, warn, info, debug, trace };

inline constexpr std::uintmax_t max_file_bytes = 40'000;

// Starts writing to `directory`/Orvelle.log as well as standard output. Without it only standard output is used.
void open_file(const std::filesystem::path& directory);
std::filesystem::path file_path();
// Stops file logging (tests reopen the logger in a fresh directory).
void close_file();
void set_stdout_enabled(bool enabled);

// Formats "[YYYY-MM-DD][HH:MM:SS][LEVEL][target] message" for a UTC time in seconds since the epoch.
std::string format_record(std::int64_t unix_seconds, Level level, std::string_view target, std::string_view message);

void write(Level level, std::string_view target, std::string_view message);
bool enabled(Level level);

template <class... A>
void error(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  write(Level::error, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void warn(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  write(Level::warn, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void info(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  write(Level::info, target, fmt::format(f, std::forward<A>(a)...));
}
// Debug records never reach the log at the configured level; they are discarded before formatting.
template <class... A>
void debug(std::string_view, fmt::format_string<A...>, A&&...) {}

}  // namespace orvelle::log
