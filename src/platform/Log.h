#pragma once

#include <functional>
#include <string>
#include <string_view>

// The process log. Every line the program writes passes through here so that
// secrets never reach the terminal or a bug report: the value of any
// "access_token=" and the stored token itself print as "***".
namespace plastinka::inline platform::log {

enum class Level { Debug = 0, Info = 1, Warning = 2, Error = 3 };

void write(Level level, std::string_view message);
inline void debug(std::string_view message) { write(Level::Debug, message); }
inline void info(std::string_view message) { write(Level::Info, message); }
inline void warning(std::string_view message) { write(Level::Warning, message); }
inline void error(std::string_view message) { write(Level::Error, message); }

// Lines below this level are dropped. Default: Info, or Debug when the
// environment variable PLASTINKA_DEBUG is set.
void setMinimumLevel(Level level);

// A secret (the stored access token) that must never appear in a log line.
// Setting a new one replaces the previous; an empty text clears it.
void setSecret(std::string secret);

// Replaces the value of every "access_token=" (up to the next '&', '#', space,
// quote or end) and every occurrence of the current secret with "***".
std::string redact(std::string_view line);

// Where finished lines go (already redacted, timestamped, without newline).
// The default writes to standard error. Passing an empty function restores it.
// The sink runs under the log's lock, so it must not log itself.
using Sink = std::function<void(Level, const std::string& line)>;
void setSink(Sink sink);

}  // namespace plastinka::platform::log
