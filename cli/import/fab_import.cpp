// tavrin --import (see fab_import.h).
#include "fab_import.h"

#include <algorithm>
#include <cstdio>

#include "fab_tables.h"
#include "import_report.h"
#include "lot_list.h"
#include "run_sheet_mapping.h"
#include "table.h"
#include "toolset_mapping.h"
#include "wip_status.h"

namespace tavrin::fab_import {

// Each stage feeds the next: the lot plan gives the release rates and lot size that the tool sets
// are mapped with, and the run sheets are mapped onto those tool sets. One Notes object passes
// through the stages and ends up in the report.
ImportedModel import_fab(const std::filesystem::path &tables, const ImportOptions &options) {
  const FabTables fab = read_fab_tables(tables);
  Notes notes;
  const LotPlan lots = plan_lots(fab, options.horizon, options.seed, notes);
  const ToolsetPlan toolsets = map_toolsets(fab, lots.lots_per_minute, lots.wafers_per_lot, notes);
  const RunSheetPlan sheets = map_run_sheets(fab, toolsets, notes);
  // One entry per route, in the order of sheets.routes, handed to the lot list as each route's
  // duration in the engine.
  std::vector<long> engine_minutes;
  for (const RouteSheet &route : sheets.routes) engine_minutes.push_back(route.engine_minutes);

  ImportedModel model;
  model.files.emplace_back("mach_dat.mset", toolset_file_text(toolsets.toolsets));
  for (const ModelRunSheet &sheet : sheets.sheets)
    model.files.emplace_back(std::to_string(sheet.process) + ".proc", run_sheet_text(sheet));
  if (toolsets.transport_matrix)
    model.files.emplace_back("mach_dat.fto", transport_file_text(toolsets.transport));
  model.files.emplace_back(
      "lots.strt", lot_list_text(fab, lots, engine_minutes, options.horizon, options.seed, notes));
  model.files.emplace_back("wip.lstat", wip_status_text(fab, lots, toolsets, sheets, notes));

  // The report comes last because the lot list and the WIP file are given notes too; built
  // earlier, it could not show what they add.
  const auto loads = expected_loads(fab, lots, toolsets, sheets);
  model.files.emplace_back(
      "import.txt", import_report_text({fab, lots, toolsets, sheets, loads, notes, options.horizon,
                                        options.seed}));
  // Loads are fractions of 1 and are multiplied by 100 for printing, so 0.873 shows as 87.3 %.
  // Without any load the summary says 0.0 %.
  double highest = 0.0;
  for (const ExpectedLoad &l : loads) highest = std::max(highest, l.load);
  char line[256];
  std::snprintf(line, sizeof line,
                "%zu tool sets, %zu routes, %zu lots listed, %zu lots of initial WIP; highest "
                "expected load %.1f %%",
                toolsets.toolsets.size(), fab.routes.size(), lots.lots.size(), fab.wip.size(),
                100.0 * highest);
  model.summary = line;
  return model;
}

int run_import(const std::string &tables, const std::string &model_folder,
               std::optional<int> horizon, std::optional<std::uint64_t> seed) {
  // An option that was not given keeps the default from ImportOptions.
  ImportOptions options;
  if (horizon) options.horizon = *horizon;
  if (seed) options.seed = *seed;
  try {
    const ImportedModel model = import_fab(tables, options);
    // The folder is written only after the whole model has been built in memory, so an error in
    // the tables ends the import before any model file is written.
    write_model_folder(model_folder, model.files);
    std::printf("Imported %s into %s: %s.\nRead %s/import.txt before trusting the model.\n",
                tables.c_str(), model_folder.c_str(), model.summary.c_str(), model_folder.c_str());
    return 0;
  } catch (const ImportError &error) {
    std::fprintf(stderr, "tavrin: import failed: %s\n", error.what());
  } catch (const std::exception &error) {
    // Errors other than ImportError, such as those the file system library throws, also end in a
    // message and status 1.
    std::fprintf(stderr, "tavrin: import failed: %s\n", error.what());
  }
  return 1;
}

}  // namespace tavrin::fab_import
