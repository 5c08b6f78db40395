// Reading the engine's status line (see status_line.h).
#include "status_line.h"

#include <algorithm>

#include "number_text.h"

namespace tavrin::host {

// Takes the percentage from a fixed place after the first "=" and the WIP from between the "="
// after "wip" and the next ";", and gives a result only when parse_int converts both.
std::optional<StatusLine> parse_status_line(std::string_view text) {
  const auto equals = text.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  StatusLine line;
  // The equals sign, one blank, then four characters of percentage.
  line.percent_text = std::string(text.substr(std::min(text.size(), equals + 2), 4));
  std::string percent = line.percent_text;
  // For "= 7%   wip" the four characters are "7%  ", which leave 7 once the sign and blanks are
  // gone; "100%" just fits.
  if (const auto sign = percent.find('%'); sign != std::string::npos) percent.erase(sign, 1);
  const auto progress = parse_int(percent);

  const auto wip_word = text.find("wip");
  if (wip_word == std::string_view::npos) return std::nullopt;
  std::string_view wip = text.substr(wip_word + 1);
  const auto wip_equals = wip.find('=');
  if (wip_equals == std::string_view::npos) return std::nullopt;
  wip.remove_prefix(wip_equals + 1);
  // Without a ";" the rest of the text is taken.
  wip = wip.substr(0, wip.find(';'));
  line.wip_text = std::string(wip);
  const auto wip_value = parse_int(wip);
  if (!progress || !wip_value) return std::nullopt;
  line.progress = *progress;
  line.wip = *wip_value;
  return line;
}

}  // namespace tavrin::host
