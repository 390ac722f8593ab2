#pragma once

#include <string_view>

namespace plastinka::service {

// One line on standard error: UTC time, level and message. Messages never
// carry queries or headers, so no token reaches the log.
void logLine(std::string_view level, std::string_view message);

}  // namespace plastinka::service
