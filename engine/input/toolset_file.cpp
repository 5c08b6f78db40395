// The tool set file reader with its checks and messages.
#include "input/toolset_file.h"

#include <fstream>

#include "frame/engine_state.h"
#include "frame/reporting.h"
#include "input/chamber_code.h"
#include "input/line_values.h"
#include "input/model_file.h"

namespace tavrin {

namespace {

constexpr int kFirstToolsetLine = 4;  // file line of tool set 0

// Returns -1 so that a reader can report, mark initialisation as failed and leave in one
// statement.
std::int32_t fail(const std::string &text) {
  report_problem(text, kTitleError, Icon::kError);
  engine().life.init_error = true;
  return -1;
}

// Reported, and logged with the closing remark of the header line errors.
std::int32_t fail_logged(const std::string &text) {
  log_line();
  log_line(text + "Initialization is not possible!");
  return fail(text);
}

// The one file initialisation cannot do without: reported, and initialisation ends.
std::int32_t report_missing_file(const std::string &name, const std::string &why) {
  // Unlike fail, this leaves init_error alone; the caller learns of the problem by the -1.
  report_problem("Could not open " + name + "!" + why, kTitleError, Icon::kError);
  log_line();
  log_line("Could not open " + name + "." + why +
           "\nFile is required, initialization not possible!");
  return -1;
}

// values_read ends as the count of values read, also on failure, for the caller's message. Fewer
// than kToolsetRowValues is accepted once the mandatory ones are there; the remaining entries keep
// what the row held.
bool read_row(const std::string &line, ToolsetRow &row, int &values_read) {
  LineValues values(line);
  for (values_read = 0; values_read < kToolsetRowValues; ++values_read) {
    if (!values.next(row[values_read])) break;
  }
  return values_read >= kToolsetRowMandatory;
}

}  // namespace

// Works through title, count, column header and one line per tool set, and returns the number of
// tool sets, or -1 at the first problem. A null stream stands for a file that could not be opened.
// Rows added before a failure stay in rows.
std::int32_t read_toolset_file(std::istream *in, const std::string &name, ToolsetRows &rows) {
  if (in == nullptr) return report_missing_file(name, "");
  std::string line;
  if (!read_line(*in, line)) return fail_logged(name + " is empty!");
  std::int32_t n = 0;
  if (!read_line(*in, line) || !leading_line_int(line, n)) {
    return fail_logged("Number of tool sets missing in " + name + "!");
  }
  // Tested before the resize, so an excessive count allocates nothing.
  if (n > kMaxToolsets) {
    log_line();
    log_line("Total number of tool sets = " + std::to_string(n) + " in " + name + " is larger");
    log_line("than predefined number of tool sets (" + std::to_string(kMaxToolsets) + ").");
    log_line("Initialization is not possible!");
    return fail("Number of tool sets (" + std::to_string(n) + ") larger than allowed value (" +
                std::to_string(kMaxToolsets) + ")!");
  }
  // A count below 0 names no tool set, like 0; initialisation then reports the
  // empty fab.
  const std::int32_t count = n > 0 ? n : 0;
  // New rows go behind those already present, so tool set t of this file is at first + t.
  const std::size_t first = rows.size();
  rows.resize(first + static_cast<std::size_t>(count));

  // The column header is required even when the count is 0; its text is not looked at.
  if (!read_line(*in, line)) return fail("Error in " + name + "!");
  for (std::int32_t t = 0; t < count; ++t) {
    if (!read_line(*in, line)) return fail("Toolset no. " + std::to_string(t) + " not found!");
    ToolsetRow &row = rows[first + t];
    int values_read = 0;
    if (!read_row(line, row, values_read)) {
      return fail("Only " + std::to_string(values_read) + " data values in line " +
                  std::to_string(t) + ", " + std::to_string(kToolsetRowMandatory) + " are needed!");
    }
    // Each tool set has 50 machine slots; a count outside them cannot be modelled.
    const std::int64_t machines = machines_after_chamber_code(row);
    if (machines < 0 || machines > kMachineSlots) {
      const std::string text = "Toolset no. " + std::to_string(t) + " in " + name + " (line " +
                               std::to_string(t + kFirstToolsetLine) + ") has " +
                               std::to_string(machines) + " machines, 0 to " +
                               std::to_string(kMachineSlots) + " are possible!";
      log_line();
      log_line(text);
      log_line("Initialization is not possible!");
      return fail(text);
    }
  }
  log_info_line();
  return count;
}

// Opens the configured file and appends to the engine's own table; the reason for a failed open is
// passed on to the message.
std::int32_t read_toolset_file() {
  std::ifstream file;
  std::string why;
  if (!open_model_file(file, engine().config.mset_file, why))
    return report_missing_file(engine().config.mset_file, why);
  return read_toolset_file(&file, engine().config.mset_file, engine().model.toolset_rows);
}

}  // namespace tavrin
