// Reading the transport matrix with its defaults and console lines.
#include "input/transport_matrix.h"

#include <fstream>

#include "frame/engine_state.h"
#include "frame/reporting.h"
#include "input/line_values.h"
#include "input/model_file.h"

namespace tavrin {

// Whatever goes wrong, the result has n rows of n values, so later lookups find an entry for each
// pair of tool sets. An n of 0 or less gives an empty matrix.
TransportMatrix read_transport_matrix(std::istream *in, std::int32_t n, std::int32_t asking,
                                      const std::string &name, const std::string &toolset_file,
                                      const std::string &why) {
  const std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
  const std::string five = std::to_string(kDefaultTransportMinutes);
  if (!engine().config.no_out) {
    log_line();
    log_line("Loading from-to matrix caused by toolset no. " + std::to_string(asking) + " from " +
             name + ":");
  }
  const std::vector<std::int32_t> default_row(size, kDefaultTransportMinutes);
  TransportMatrix matrix;

  if (in == nullptr) {
    log_line("\nCould not open " + name +
             "\nas is requested by negative value of unl_d for toolset no. " +
             std::to_string(asking) + " in " + toolset_file + "." + why);
    log_line("All unl_d in from-to matrix are set to a default value of " + five + ".");
    return TransportMatrix(size, default_row);
  }
  std::string line;
  // Both heading lines are read only to step past them; the number in the second is not compared
  // with n.
  if (!read_line(*in, line) || !read_line(*in, line)) {
    log_line("Error in title or number line.");
    log_line("A default value of " + five + " is applied instead.");
    return TransportMatrix(size, default_row);
  }
  for (std::size_t i = 0; i < size; ++i) {
    if (!read_line(*in, line)) {
      log_line("We have " + std::to_string(n) + " toolsets, but found only " + std::to_string(i) +
               " lines.");
      log_line("Missing transport delay values are set to default value " + five + ".");
      // The rows read so far are kept and resize adds default rows behind them. With 4 tool sets
      // and 2 lines, rows 0 and 1 come from the file and rows 2 and 3 hold 5s.
      matrix.resize(size, default_row);
      break;
    }
    // Each row starts out full of defaults and is overwritten from the left, so a short or empty
    // line needs no filling afterwards.
    std::vector<std::int32_t> row = default_row;
    LineValues values(line);
    std::int32_t value = 0;
    std::size_t j = 0;
    if (values.next(value)) {  // the row label, not used
      while (values.next(value)) {
        // Checked before storing, so a surplus value never lands past the end of the row. With n =
        // 3, the line "1 10 20 30 40" stores 10, 20 and 30 and stops at 40.
        if (j == size) {
          log_line("We have " + std::to_string(n) + " toolsets, but found more entries in line " +
                   std::to_string(i) + ".");
          log_line("Rest of the line is skipped!");
          break;
        }
        row[j++] = value;
      }
    }
    if (j < size) {
      log_line("We have " + std::to_string(n) + " toolsets, but found only " + std::to_string(j) +
               " entries in line " + std::to_string(i) + ".");
      log_line("Missing entries are set to default " + five + ".");
    }
    matrix.push_back(std::move(row));
  }
  log_info_line("O.k.");
  return matrix;
}

std::int32_t transport_minutes(std::int32_t unl_d, std::int32_t from, std::int32_t next_code) {
  constexpr std::int32_t kMarkersFrom = 9900;
  if (unl_d >= 0) return unl_d;
  // The marker test applies only once the tool set's own time is negative; a time of 12 holds
  // toward markers too. Negative indices are turned away before the casts to unsigned.
  if (next_code > kMarkersFrom || from < 0 || next_code < 0) return kDefaultTransportMinutes;
  const auto i = static_cast<std::size_t>(from);
  const auto j = static_cast<std::size_t>(next_code);
  // The row index is tested first, since the second test already reads that row. A matrix that was
  // never loaded is empty and ends here as well.
  if (i >= engine().model.transport_matrix.size() ||
      j >= engine().model.transport_matrix[i].size()) {
    return kDefaultTransportMinutes;
  }
  return engine().model.transport_matrix[i][j];
}

void read_transport_matrix_if_needed() {
  for (std::int32_t t = 0; t < engine().model.toolset_count; ++t) {
    // The tool set rows must be loaded before this runs. Only the sign of the value counts, and t
    // serves just to name the asking tool set in the messages.
    if (engine().model.toolset_rows[t][kUnlD] >= 0) continue;
    std::ifstream file;
    std::string why;
    const bool opened = open_model_file(file, engine().config.fto_file, why);
    engine().model.transport_matrix =
        read_transport_matrix(opened ? &file : nullptr, engine().model.toolset_count, t,
                              engine().config.fto_file, engine().config.mset_file, why);
    // One read serves all tool sets, so the loop ends at the first negative time, even when the
    // file could not be opened.
    return;
  }
}

}  // namespace tavrin
