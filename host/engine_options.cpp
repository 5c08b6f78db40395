// The engine's command line read on the host side (see engine_options.h).
#include "engine_options.h"

#include <algorithm>
#include <charconv>

namespace tavrin::host {

namespace {

// Whole-word integer: an optional sign and decimal digits, nothing else.
std::optional<int> whole_integer(std::string_view word) {
  // from_chars accepts a minus sign but no plus, so a leading plus is removed first: "+5" is read
  // as 5.
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The end test rejects trailing characters, as in "12x", and the error test rejects numbers too
  // large for int.
  if (word.empty() || error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<int> scan_option(std::string_view command_line, std::string_view option,
                               bool *valid) {
  // Stays true when the option is absent; it turns false only when the option is found without a
  // usable number. Both cases return nullopt, so this flag tells them apart.
  if (valid) *valid = true;
  if (option.empty()) return std::nullopt;
  std::string_view rest = command_line;
  for (auto at = rest.find(option); at != std::string_view::npos; at = rest.find(option)) {
    rest.remove_prefix(at);
    const auto word_end = rest.find(' ');
    const std::string_view word = rest.substr(0, word_end);
    if (word != option) {
      // A longer word such as "-trace" when looking for "-t": search on behind its start.
      rest.remove_prefix(1);
      continue;
    }
    // For "-t  20 -x" the value goes from "  20 -x" to "20 -x" to "20". An option at the very end
    // leaves an empty value, which counts as invalid.
    std::string_view value = word_end == std::string_view::npos ? "" : rest.substr(word_end);
    value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
    value = value.substr(0, value.find(' '));
    const auto number = whole_integer(value);
    if (!number && valid) *valid = false;
    return number;
  }
  return std::nullopt;
}

std::vector<std::string> command_words(std::string_view command_line) {
  // The white space the engine splits its command line at.
  constexpr std::string_view kSpace = " \t\n\r\v\f";
  std::vector<std::string> words;
  std::size_t at = 0;
  while ((at = command_line.find_first_not_of(kSpace, at)) != std::string_view::npos) {
    // The last word has no white space behind it, so npos is clamped to the length.
    const std::size_t end = std::min(command_line.find_first_of(kSpace, at), command_line.size());
    words.emplace_back(command_line.substr(at, end - at));
    at = end;
  }
  return words;
}

std::vector<std::string> options_before_end(const std::vector<std::string> &options) {
  std::vector<std::string> read;
  for (const auto &token : options) {
    if (token == "End") break;
    read.push_back(token);
  }
  return read;
}

std::optional<std::string> engine_option_value(const std::vector<std::string> &engine_options,
                                               std::string_view option) {
  const auto options = options_before_end(engine_options);
  std::optional<std::string> value;
  // No break on a match, so the last occurrence wins: "-a 1 -a 2" gives "2", whereas scan_option()
  // settles on its first match. An option in last place has no value and is passed over.
  for (std::size_t i = 0; i + 1 < options.size(); ++i)
    if (options[i] == option) value = options[i + 1];
  return value;
}

}  // namespace tavrin::host
