// The engine's periodic status line (" status = 7%   wip = 120;  "), read the
// same way by every host: the desktop program shows its texts, the runner draws
// its progress bar from its numbers, the studies sample the WIP.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::host {

struct StatusLine {
  std::string percent_text;  // the four characters after "= ", e.g. "7%  "
  int32_t progress = 0;      // the percentage
  std::string wip_text;      // the text between "wip =" and ";", e.g. " 120"
  int32_t wip = 0;
};

// Recognises a status line: a text holding "=" whose percentage and WIP convert.
// Any other text gives nullopt and is an ordinary message of the engine.
std::optional<StatusLine> parse_status_line(std::string_view text);

}  // namespace tavrin::host
