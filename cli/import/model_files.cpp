// Model file texts and the model folder (see model_files.h).
#include "model_files.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "table.h"

namespace tavrin::fab_import {

namespace fs = std::filesystem;

namespace {

void join(std::ostringstream &out, const std::vector<long> &values) {
  for (std::size_t i = 0; i < values.size(); ++i) out << (i ? "\t" : "") << values[i];
  out << '\n';
}

bool is_empty_folder(const fs::path &folder) {
  std::error_code error;
  return fs::directory_iterator(folder, error) == fs::directory_iterator();
}

}  // namespace

std::string toolset_file_text(const std::vector<ModelToolset> &toolsets) {
  std::ostringstream out;
  out << "Tool sets imported from a fab's tables (import.txt names their families)\n"
      << toolsets.size() << "\ttool sets\n"
      << "no\tmach\tunused\tmax_b\tmin_b\trule\tpre\tpre_op\tpost\tpost_op\tunl_d\tunl_op\tmtbf\t"
         "mttr\tmttr_op\tm1_int\tm1_dur\tm1_op\tm2_int\tm2_dur\tm2_op\tmin_waf\tsetup\tset_op\t"
         "set_t1\tset_t2\tbase\tbase_op\tr0\tr1\tr2\tr3\tr4\tr5\tr6\tr7\tr8\n";
  for (std::size_t t = 0; t < toolsets.size(); ++t) {
    const ModelToolset &ts = toolsets[t];
    // The values must keep the order of the heading above: 28 fixed columns, then the recipe
    // slots. The literal zeros fill the unused and operator columns, and transport goes under
    // unl_d. The first column is the index from 0 by which run sheet rows name their tool set.
    std::vector<long> row = {static_cast<long>(t),
                             ts.machines,
                             0,
                             ts.max_batches,
                             ts.min_batches,
                             ts.rule,
                             ts.pre_delay,
                             0,
                             ts.post_delay,
                             0,
                             ts.transport,
                             0,
                             ts.mtbf,
                             ts.mttr,
                             0,
                             ts.maint1_interval,
                             ts.maint1_duration,
                             0,
                             ts.maint2_interval,
                             ts.maint2_duration,
                             0,
                             ts.min_wafers,
                             ts.setup_kind,
                             0,
                             ts.setup_time1,
                             ts.setup_time2,
                             ts.base_time,
                             0};
    // All nine slots are written, used or not, so that every row has the same 37 columns.
    for (int recipe : ts.recipes) row.push_back(recipe);
    join(out, row);
  }
  return out.str();
}

std::string run_sheet_text(const ModelRunSheet &sheet) {
  std::ostringstream out;
  // The step count includes the window marker rows, which carry a marker code in the toolset
  // column and, for a window's begin, the allowed minutes in the recipe column.
  out << sheet.title << '\n'
      << sheet.rows.size() << "\tsteps\n"
      << "step\ttoolset\trecipe\trework\n";
  for (const RunSheetRow &row : sheet.rows)
    join(out, {row.label, row.toolset, row.recipe, row.rework});
  return out.str();
}

std::string transport_file_text(const std::vector<std::vector<int>> &minutes) {
  std::ostringstream out;
  out << "Transport minutes from each tool set (row) to each tool set (column), imported\n"
      << minutes.size() << "\ttool sets\n";
  for (std::size_t from = 0; from < minutes.size(); ++from) {
    // Each row begins with its own tool set index, so it has one column more than the matrix.
    std::vector<long> row{static_cast<long>(from)};
    row.insert(row.end(), minutes[from].begin(), minutes[from].end());
    join(out, row);
  }
  return out.str();
}

void write_model_folder(const fs::path &folder, const std::vector<ModelFile> &files) {
  const fs::path target = fs::absolute(folder).lexically_normal();
  // A path with a trailing slash has an empty filename: for "models/a/" the name "a" and the
  // parent "models" come from one level further up.
  const fs::path name =
      target.filename().empty() ? target.parent_path().filename() : target.filename();
  const fs::path parent =
      target.filename().empty() ? target.parent_path().parent_path() : target.parent_path();
  const fs::path place = parent / name;
  std::error_code error;
  if (fs::exists(place, error)) {
    if (!fs::is_directory(place, error))
      throw ImportError(place.string() + " exists and is not a folder");
    // import.txt marks a folder as an earlier import, so every list of files passed here should
    // include it, or the next import into the same folder is refused.
    if (!is_empty_folder(place) && !fs::exists(place / "import.txt", error))
      throw ImportError(place.string() +
                        " holds files of something else than an import; name a new folder");
  }
  fs::create_directories(parent, error);
  if (error) throw ImportError("cannot create " + parent.string() + ": " + error.message());

  // The process id keeps imports running at the same time out of each other's working folders.
  const std::string tag = std::to_string(::getpid());
  // Both working folders sit beside the target, so the renames below normally stay within one file
  // system and move no file contents.
  const fs::path fresh = parent / ("." + name.string() + ".import-" + tag);
  const fs::path old = parent / ("." + name.string() + ".replaced-" + tag);
  // Clears what an earlier process with the same id may have left. If anything remains,
  // create_directory returns false and the import stops.
  fs::remove_all(fresh, error);
  try {
    if (!fs::create_directory(fresh, error) || error)
      throw ImportError("cannot create " + fresh.string() + ": " + error.message());
    for (const auto &[file, text] : files) {
      std::ofstream out(fresh / file, std::ios::binary | std::ios::trunc);
      out << text;
      // Flushing here brings out write errors, such as a full disk, while the existing folder is
      // still untouched.
      if (!out.flush()) throw ImportError("cannot write " + (fresh / file).string());
    }
    const bool replacing = fs::exists(place, error);
    // A directory cannot be renamed over one that holds files, so the existing folder is moved
    // aside first and kept until the new one is in place.
    if (replacing) {
      fs::remove_all(old, error);
      fs::rename(place, old, error);
      if (error) throw ImportError("cannot move " + place.string() + " aside: " + error.message());
    }
    fs::rename(fresh, place, error);
    if (error) {
      // The message is built before the old folder is moved back, because that rename overwrites
      // error.
      const std::string message = "cannot rename " + fresh.string() + ": " + error.message();
      if (replacing) fs::rename(old, place, error);
      throw ImportError(message);
    }
    // The new model is already in place, so a failure to delete the old folder is not reported.
    if (replacing) fs::remove_all(old, error);
  } catch (...) {
    // Any failure after the checks removes the half-written folder. The error_code overload keeps
    // a failed removal from replacing the exception being rethrown.
    fs::remove_all(fresh, error);
    throw;
  }
}

}  // namespace tavrin::fab_import
