// The value of an option of the engine's command line, as the desktop program
// reads it for the total simulation time (-t) and the statistics start (-use).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace morvanta {

// Finds option as a whole word (a longer word that merely begins with it, such as
// -trace for -t, is passed over) and converts the word after it. Gives
// default_value when the option does not occur, nullopt when its value is not
// an integer.
std::optional<int32_t> scan_option(std::string_view command_line, std::string_view option,
                                   int32_t default_value);

}  // namespace morvanta
