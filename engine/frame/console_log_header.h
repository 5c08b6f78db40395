// The header every run writes at the top of its part of "console.log".
#pragma once

#include <ctime>
#include <ostream>
#include <string>
#include <string_view>

namespace tavrin {

// "               Tavrin  Version 3.0   ---  Mar  7 2021 hh:mm:ss" with the build
// date and time of this engine.
std::string version_line();

// The header: banner, version line, the command line exactly as passed, and the
// local time `started`.
void write_console_log_header(std::ostream &out, std::string_view command_line,
                              std::time_t started);

}  // namespace tavrin
