// Reading the engine's command line on the host side: the words the engine
// splits it into, the words it reads (those before "End"), and option values
// found the way the engine or the desktop program finds them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::host {

// The integer value of an option in a command line, found the way the desktop
// program finds -t and -use: the first occurrence of the option's text that starts
// a word equal to the option, then the next word. nullopt when the option is
// missing; *valid is false when the value is not an integer.
std::optional<int> scan_option(std::string_view command_line, std::string_view option,
                               bool *valid = nullptr);

// The engine's command line split into its words (at white space, as the engine splits it).
std::vector<std::string> command_words(std::string_view command_line);

// The words the engine reads: those before its "End" word.
std::vector<std::string> options_before_end(const std::vector<std::string> &options);

// The value of an engine option as the engine reads it: the word after its last
// occurrence before the engine's "End" word (a later option overrides an earlier one).
std::optional<std::string> engine_option_value(const std::vector<std::string> &engine_options,
                                               std::string_view option);

}  // namespace tavrin::host
