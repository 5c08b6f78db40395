// A line of a tab-separated file split into its fields (an empty field between
// two tabs, and after a last tab, is kept).
#pragma once

#include <string>
#include <vector>

namespace tavrin::experiments {

inline std::vector<std::string> tab_fields(const std::string &line) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (;;) {
    const auto tab = line.find('\t', at);
    fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) return fields;
    at = tab + 1;
  }
}

}  // namespace tavrin::experiments
