// Loading run sheets on demand, with their raw and cumulative process times and
// the sub run sheets their rework and send-ahead values ask for.
#include "input/run_sheet_loader.h"

#include <cstdio>
#include <fstream>
#include <limits>
#include <string>

#include "frame/engine_state.h"
#include "frame/numeric.h"
#include "frame/reporting.h"
#include "input/line_values.h"
#include "input/model_file.h"

namespace tavrin {

namespace {

constexpr std::int32_t kMaxSteps = kMaxRunSheetSteps - 1;  // the end marker takes a slot
constexpr int kFirstStepLine = 4;                          // file line of step 0
// A sub run sheet's number is process * 1000 + tool set: process 12 at tool set 7 asks for 12007.
constexpr std::int32_t kSubRunSheetFactor = 1000;

// A request for a sub run sheet: ready_time and lot -1, no wafers.
bool is_sub_run_sheet_request(const LotToken &token) {
  return token.ready_time == -1 && token.wafers == 0;
}

// A step whose process time counts: a tool set of the fab.
bool is_known_toolset(std::int32_t code) {
  return code >= 0 && code < engine().model.toolset_count;
}

// The tool set must be known, as it indexes the rows unchecked; read_steps has limited the recipe
// for such steps. The sum is taken in 64 bits and then limited to int32.
std::int32_t step_raw_time(const RunSheetStep &step) {
  const ToolsetRow &row = engine().model.toolset_rows[step.toolset];
  return saturate_to_int32(std::int64_t{row[kBaseTime]} + row.recipe_time(step.recipe));
}

// The lot number is logged before the token is cleared. The constant -1 lets load_run_sheet return
// the call directly.
std::int32_t skip_lot(LotToken &token, const std::string &reason) {
  log_line(reason);
  log_line("Lot no. " + std::to_string(token.lot) + " will be skipped.");
  token = LotToken{};
  return -1;
}

// Reads the step lines after the header; an empty text means the steps are
// sound. A recipe outside 0 to 8 at a tool set step would name a process time
// the tool set does not have.
std::string read_steps(std::istream &in, const std::string &name, RunSheet &sheet) {
  std::string line;
  for (std::int32_t j = 0; j < sheet.step_count; ++j) {
    const std::string where = "line " + std::to_string(j + kFirstStepLine) + " of " + name;
    if (!read_line(in, line)) return "Step " + std::to_string(j) + " missing: " + where + ".";
    LineValues values(line);
    // The first number of a step line is read only to get past it.
    std::int32_t label = 0;
    RunSheetStep &step = sheet.steps[j];
    if (!values.next(label) || !values.next(step.toolset) || !values.next(step.recipe)) {
      return "Tool set or recipe missing in " + where + ".";
    }
    // A missing fourth value means no rework and is no error.
    if (!values.next(step.rework)) step.rework = 0;
    if (is_known_toolset(step.toolset) && (step.recipe < 0 || step.recipe >= kRecipeCount)) {
      return "Recipe " + std::to_string(step.recipe) + " in " + where + " is not 0 to 8.";
    }
  }
  return {};
}

// Stores the running sum per step and the total: raw times 10, 5 and 20 give 10, 15, 35 and a
// total of 35. The loop also visits the slot after the last step, so the end marker must be stored
// before the call.
void add_process_times(const RunSheet &sheet) {
  std::int64_t total = 0;
  std::vector<std::int32_t> cumulative;
  bool unknown_toolset = false;
  for (std::int32_t j = 0; j <= sheet.step_count; ++j) {
    const RunSheetStep &step = sheet.steps[j];
    if (step.toolset >= kSubRunSheetEnd) break;
    if (!is_known_toolset(step.toolset)) {
      unknown_toolset = true;
      break;
    }
    total += step_raw_time(step);
    cumulative.push_back(saturate_to_int32(total));
  }
  // Exactly one value is added per loaded run sheet, which keeps this table indexed like
  // run_sheets. An unknown tool set makes the total 0, while the sums up to it are kept.
  engine().model.raw_process_times.push_back(unknown_toolset ? 0 : saturate_to_int32(total));
  engine().model.process_times[sheet.process] = std::move(cumulative);
}

// A sub run sheet that fails to load is no error for the main one: the result of load_run_sheet is
// ignored.
void load_sub_run_sheets(const RunSheet &sheet) {
  for (std::int32_t j = 0; j < sheet.step_count; ++j) {
    const RunSheetStep &step = sheet.steps[j];
    if (step.rework <= 0) continue;
    // Worked out in 64 bits, since the product can exceed int32.
    const std::int64_t process = std::int64_t{sheet.process} * kSubRunSheetFactor + step.toolset;
    if (process < std::numeric_limits<std::int32_t>::min() ||
        process > std::numeric_limits<std::int32_t>::max()) {
      log_line("\nNo sub run sheet for step " + std::to_string(j) + " of process " +
               std::to_string(sheet.process) + ": its number is out of range.");
      continue;
    }
    LotToken request;
    request.ready_time = -1;
    // With no lot number, a file that cannot be opened logs no skipped lot.
    request.lot = -1;
    request.process = static_cast<std::int32_t>(process);
    load_run_sheet(request);
  }
}

}  // namespace

std::string read_run_sheet(std::istream &in, const std::string &name, RunSheet &sheet) {
  std::string line;
  if (!read_line(in, line)) return name + " is empty: please select run sheet";
  std::int32_t steps = 0;
  if (!read_line(in, line) || !leading_line_int(line, steps)) {
    return "Number of steps missing in " + name;
  }
  // Checked before any step is read, since the count bounds the writes into steps.
  if (steps < 0 || steps > kMaxSteps) {
    return "Number of steps " + std::to_string(steps) + " in " + name + " is not possible (0 to " +
           std::to_string(kMaxSteps) + ").";
  }
  if (!read_line(in, line)) return "\nError in " + name;
  sheet.step_count = steps;
  return read_steps(in, name, sheet);
}

std::int32_t load_run_sheet(LotToken &token) {
  const PluginBinding &plugin = engine().plugin;
  ModelTables &model = engine().model;
  const std::int32_t p = token.process;
  // Index 0 does not count as loaded, so entry 0 of the run sheets must not hold a real one.
  if (const auto found = model.process_index.find(p);
      found != model.process_index.end() && found->second > 0)
    return 0;

  // The whole name is used: a name cut short could open a different file.
  std::string name = std::to_string(p) + ".proc";
  if (!engine().config.in_dir.empty()) name = engine().config.in_dir + "/" + name;

  std::ifstream in;
  if (std::string why; !open_model_file(in, name, why)) {
    log_line("\nProcesss " + name + " is not available." + why);
    if (token.lot > 0) log_line("Lot no. " + std::to_string(token.lot) + " will be skipped.");
    token = LotToken{};
    return -1;
  }
  // Filled locally, so a faulty file leaves the model tables unchanged.
  RunSheet sheet;
  sheet.process = p;
  if (const std::string problem = read_run_sheet(in, name, sheet); !problem.empty()) {
    return skip_lot(token, problem);
  }
  in.close();

  const std::int32_t steps = sheet.step_count;
  // The marker of a sub run sheet also keeps it from loading sub run sheets of its own, so the
  // recursion is one level deep.
  const std::int32_t marker = is_sub_run_sheet_request(token) ? kSubRunSheetEnd : kRunSheetEnd;
  sheet.steps[steps] = {marker, marker, marker};

  model.run_sheets.push_back(sheet);
  const auto entry = static_cast<std::int32_t>(model.run_sheets.size() - 1);
  model.process_index[p] = entry;
  add_process_times(sheet);

  std::printf("\n Run sheet no. %d from %d.proc is loaded.\n", entry, p);
  std::fflush(stdout);
  // Called once the tables for this sheet are filled; a main run sheet is announced before its sub
  // run sheets.
  if (plugin.customer_active && plugin.dispatcher != nullptr) {
    plugin.dispatcher->RunsheetLoaded(model.run_sheets, model.process_index, model.process_times);
  }
  // From the local copy: loading the sub run sheets grows run_sheets.
  if (marker != kSubRunSheetEnd) load_sub_run_sheets(sheet);
  return 0;
}

void update_lot_record_after_start(const LotToken &token, LotRecord &record) {
  const ModelTables &model = engine().model;
  std::int32_t entry = 0;
  if (const auto found = model.process_index.find(token.process);
      found != model.process_index.end()) {
    entry = found->second;
  }
  // An unknown process or an index outside the table falls back to entry 0.
  if (entry < 0 || static_cast<std::size_t>(entry) >= model.run_sheets.size()) entry = 0;
  record.raw_process_time = model.raw_process_times[entry];
  const float stretched = static_cast<float>(record.raw_process_time) * record.flow_factor;
  // Due is the start plus the stretched time, cut to a whole number: start 100, raw time 35 and
  // factor 1.5 give 100 + 52 = 152.
  record.due = saturate_to_int32(std::int64_t{token.start_time} + truncate_to_int32(stretched));
  record.step_count = model.run_sheets[entry].step_count;
}

}  // namespace tavrin
