// The console log header with the engine's version and build stamp.
#include "frame/console_log_header.h"

#include "platform/platform.h"

namespace tavrin {

std::string version_line() {
  // __DATE__ already has the "Mar  7 2021" form, the day right-aligned in two places.
  return std::string("               Tavrin  Version " TAVRIN_VERSION "   ---  ") + __DATE__ + " " +
         __TIME__;
}

void write_console_log_header(std::ostream &out, std::string_view command_line,
                              std::time_t started) {
  const std::string stars(73, '*');
  out << '\n'
      << stars << '\n'
      << "*********************** Tavrin console log output ***********************\n"
      << stars << '\n'
      << '\n'
      << version_line() << '\n'
      << '\n'
      << "Command line: " << command_line << '\n'
      << '\n'
      << "Started at " << platform::local_time_text(started) << '\n'
      << '\n';
}

}  // namespace tavrin
