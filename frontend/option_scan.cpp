#include "option_scan.h"

#include "number_text.h"

namespace morvanta {

namespace {

// The text from the start up to the next blank.
std::string_view first_word(std::string_view text) { return text.substr(0, text.find(' ')); }

}  // namespace

std::optional<int32_t> scan_option(std::string_view command_line, std::string_view option,
                                   int32_t default_value) {
  if (option.empty()) return default_value;
  std::string_view rest = command_line;
  for (;;) {
    const auto at = rest.find(option);
    if (at == std::string_view::npos) return default_value;
    rest.remove_prefix(at);
    const std::string_view word = first_word(rest);
    if (word == option) {
      std::string_view after = rest.substr(word.size());
      while (!after.empty() && after.front() == ' ') after.remove_prefix(1);
      return parse_int(first_word(after));
    }
    // A longer word: search again behind the first character of this occurrence.
    rest.remove_prefix(1);
  }
}

}  // namespace morvanta
