// The plan of a study and its file (see study_plan.h).
#include "experiments/study_plan.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

#include "batch_file.h"
#include "engine_options.h"
#include "experiments/tab_fields.h"

namespace tavrin::experiments {

namespace {

namespace fs = std::filesystem;

// Expands design points into numbered runs, derives the paths and command of each, and keeps the
// plan as tab-separated text that read_plan turns back into a StudyPlan. The runs themselves are
// not stored: runs() computes them anew from the points, the replications and the seed, so
// launching and collecting agree on them only while its order and naming stay the same.
// plan_problem belongs before write_plan, because the file format has no escape for tabs or line
// breaks.
constexpr const char *kPlanTitle = "tavrin study plan";
constexpr int kDefaultTotalTime = 200000;

std::string replication_folder(int replication) {
  char name[16];
  // Pads to three digits, 7 giving rep007, and lets larger numbers grow, 1000 giving rep1000. The
  // buffer holds any 32-bit int: 3 letters, up to 11 characters and the final null.
  std::snprintf(name, sizeof name, "rep%03d", replication);
  return name;
}

std::string joined(const std::vector<std::string> &words) {
  std::string text;
  for (const auto &word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

bool unfit_for_plan(const std::string &text) {
  return text.find_first_of("\t\r\n") != std::string::npos;
}

int option_minutes(const std::vector<std::string> &options, const char *option, int fallback) {
  const auto value = host::engine_option_value(options, option);
  return value ? std::atoi(value->c_str()) : fallback;
}

}  // namespace

std::vector<PlannedRun> StudyPlan::runs() const {
  std::vector<PlannedRun> list;
  // Replications vary fastest, so a run's index is point * replications + k - 1: with 3
  // replications, point 1 and k = 2 give 4. The Slurm array counts on this order.
  for (std::size_t p = 0; p < points.size(); ++p) {
    for (int k = 1; k <= replications; ++k) {
      PlannedRun &run = list.emplace_back();
      run.index = static_cast<int>(list.size()) - 1;
      run.point = static_cast<int>(p);
      run.replication = k;
      // The seed depends on the replication alone: with a base seed of 100, replication 2 of every
      // point runs with 102, so the points are compared under common seeds.
      run.seed = seed + static_cast<std::uint64_t>(k);
      run.dir = fs::path(points[p].out_dir) / replication_folder(k);
      // The logs of all points lie together in the study folder, so in a sweep the job number
      // keeps them apart, as in job3_rep002.log.
      const std::string prefix = sweep ? "job" + std::to_string(points[p].number) + "_" : "";
      run.log = folder / (prefix + replication_folder(k) + ".log");
    }
  }
  return list;
}

fs::path plan_file_in(const fs::path &folder, const std::string &name) {
  return folder / (name + "_plan.tsv");
}

fs::path StudyPlan::plan_file() const {
  return plan_file_in(folder, name);
}

fs::path StudyPlan::summary_file() const {
  return folder / (name + "_summary.tsv");
}

fs::path StudyPlan::stem(const PlannedRun &run) const {
  return run.dir / points[static_cast<std::size_t>(run.point)].out_base;
}

int StudyPlan::use_minute(int point) const {
  return option_minutes(points[static_cast<std::size_t>(point)].engine_options, "-use", 0);
}

int StudyPlan::total_minutes(int point) const {
  return option_minutes(points[static_cast<std::size_t>(point)].engine_options, "-t",
                        kDefaultTotalTime);
}

std::vector<std::string> StudyPlan::command(const PlannedRun &run,
                                            const std::string &program) const {
  const DesignPoint &point = points[static_cast<std::size_t>(run.point)];
  std::vector<std::string> args{program};
  args.insert(args.end(), runner_options.begin(), runner_options.end());
  args.insert(args.end(), {"--in-dir", point.in_dir, "--out-dir", run.dir.string(), "--"});
  const auto read = host::options_before_end(point.engine_options);
  for (std::size_t i = 0; i < read.size(); ++i) {
    // The folders were already given to the runner ahead of the "--", so the point's own are left
    // out. The extra step skips the option's value: "-in_dir a -x" leaves just "-x".
    if (read[i] == "-in_dir" || read[i] == "-out_dir") {
      ++i;
      continue;
    }
    args.push_back(read[i]);
  }
  args.insert(args.end(), {"-set_rand", std::to_string(run.seed)});
  return args;
}

std::string StudyPlan::describe(const PlannedRun &run) const {
  const std::string replication = "replication " + std::to_string(run.replication);
  if (!sweep) return replication;
  // Counts from 1 for the reader, while run.index and the array tasks count from 0: task 4 is
  // shown as run 5.
  return "run " + std::to_string(run.index + 1) + " (job " +
         std::to_string(points[static_cast<std::size_t>(run.point)].number) + ", " + replication +
         ")";
}

std::string plan_problem(const StudyPlan &plan) {
  std::map<fs::path, int> writers;
  for (const auto &point : plan.points) {
    for (const std::string *text : {&point.in_dir, &point.out_dir, &point.out_base})
      if (unfit_for_plan(*text)) return "a study cannot use the name \"" + *text + "\"";
    // Normalising makes out/./a and out/a equal, but it works on the text alone and does not
    // resolve symbolic links. The replication folder can be left out here, as it is the same for
    // both points of a clash.
    const fs::path stem = (fs::path(point.out_dir) / point.out_base).lexically_normal();
    // try_emplace leaves an existing entry alone, so on a clash found->second is still the earlier
    // job's number.
    const auto [found, first] = writers.try_emplace(stem, point.number);
    if (!first)
      return "jobs " + std::to_string(found->second) + " and " + std::to_string(point.number) +
             " would write the same files (" + stem.string() +
             ".*): give each its own -out name or output directory";
  }
  if (unfit_for_plan(plan.folder.string()) || unfit_for_plan(plan.name))
    return "a study cannot use the folder \"" + plan.folder.string() + "\"";
  return {};
}

bool write_plan(const StudyPlan &plan, std::string &error) {
  const fs::path file = plan.plan_file();
  std::ofstream out(file, std::ios::trunc);
  out << kPlanTitle << '\n'
      << "name\t" << plan.name << '\n'
      << "sweep\t" << (plan.sweep ? 1 : 0) << '\n'
      << "replications\t" << plan.replications << '\n'
      << "seed\t" << plan.seed << '\n';
  // The options form the last field, joined by spaces; read_plan splits them again and also
  // accepts a point without them.
  for (const auto &point : plan.points)
    out << "point\t" << point.number << '\t' << point.in_dir << '\t' << point.out_dir << '\t'
        << point.out_base << '\t' << joined(point.engine_options) << '\n';
  out.close();
  if (!out) {
    error = "cannot write " + file.string();
    return false;
  }
  return true;
}

std::optional<StudyPlan> read_plan(const fs::path &file, std::string &error) {
  std::ifstream in(file);
  std::string line;
  // The title must match exactly, so that a file of another kind is refused before any of it is
  // parsed.
  if (!in || !std::getline(in, line) || line != kPlanTitle) {
    error = file.string() + " is not a study plan";
    return std::nullopt;
  }
  StudyPlan plan;
  // The folder is not stored in the file but taken from where the file lies. Making it absolute
  // keeps it valid if the working directory changes later.
  plan.folder = fs::absolute(file).parent_path();
  while (std::getline(in, line)) {
    const auto fields = tab_fields(line);
    // Short lines and unknown keys are passed over without an error, as is a point with fewer than
    // 5 fields; the check after the loop catches a plan left without its name or points.
    if (fields.size() < 2) continue;
    const std::string &key = fields[0];
    if (key == "name") {
      plan.name = fields[1];
    } else if (key == "sweep") {
      plan.sweep = fields[1] == "1";
    } else if (key == "replications") {
      plan.replications = std::atoi(fields[1].c_str());
    } else if (key == "seed") {
      plan.seed = std::strtoull(fields[1].c_str(), nullptr, 10);
    } else if (key == "point" && fields.size() >= 5) {
      DesignPoint &point = plan.points.emplace_back();
      point.number = std::atoi(fields[1].c_str());
      point.in_dir = fields[2];
      point.out_dir = fields[3];
      point.out_base = fields[4];
      if (fields.size() > 5) point.engine_options = host::command_words(fields[5]);
    }
  }
  // A replication count that is no number also ends here, because atoi turns it into 0.
  if (plan.name.empty() || plan.points.empty() || plan.replications < 1) {
    error = file.string() + " is not a complete study plan";
    return std::nullopt;
  }
  return plan;
}

}  // namespace tavrin::experiments
