// Parsing the runner's command line (see runner_options.h). Runner options begin
// with "--" (and -j for batch runs); everything else, and everything after a bare
// "--", is an engine option. One table names every runner option with what it
// takes, where the value goes and its help line; it drives the parser and --help.
#include "runner_options.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>
#include <variant>

namespace tavrin::cli {

namespace {

// One parse: the options read so far, and which modes and groups of options the
// command line named (the rules for combining them come after the table).
struct Parse {
  // Values are written straight into the caller's options while the line is read, so after a
  // failed parse they hold whatever was read up to the error.
  RunnerOptions &options;
  bool engine_only = false;  // a bare "--" was read
  bool help = false, version = false;
  bool batch = false, demo = false, optimise = false, import = false;
  bool dirs_given = false;        // --in-dir or --out-dir
  bool optimise_options = false;  // one of the study's settings
  bool jobs_given = false;
  bool replications = false, collect = false;
  bool slurm_options = false;  // --slurm-args or --dry-run
  // The program name is not counted. settle_mode() uses this to require that --collect and its
  // path stand alone.
  int words = 0;               // on the whole command line
};

// What follows an option's name, and where its value goes.
using Switch = bool &(*)(Parse &);
using Word = std::string &(*)(Parse &);
struct Number {
  // A function and not a member pointer, because a setting may lie deeper, as
  // optimisation.thresholds.min does, or inside an optional that has to be filled first, as
  // horizon does.
  int &(*target)(Parse &);
  // Both bounds are included: --min accepts 0 and 100 but refuses 101.
  int least;
  int most;
  std::string_view needs;  // what the value must be, for the error
};
using Seed = std::uint64_t &(*)(Parse &);       // any whole number of 64 bits
using Counts = std::vector<int> &(*)(Parse &);  // "4,2,0,3": whole numbers of 0 or more
using Argument = std::variant<Switch, Word, Number, Seed, Counts>;

// Where --help lists an option: in the usage lines of its mode (so not in a
// list), among the runner options or among the optimisation options.
enum class Section { kUsage, kRunner, kOptimisation };

struct Option {
  std::string_view name;
  Argument argument;
  // Records that the option was given, which its value cannot always tell: --iterations 500 may
  // equal the default, and --in-dir "" leaves the directory empty. settle_mode() needs this to
  // refuse an option in the wrong mode. Options that share a rule share one flag.
  bool Parse::*group;  // set when the option is given (nullptr: none)
  Section section;
  std::string_view shown;  // its entry in --help ("-j, --jobs N"); empty: none
  std::string_view help;   // one line; --help breaks it to fit
};

// As an upper bound this excludes no int; a number too large for an int is already refused by
// whole_number().
constexpr int kMaxInt = std::numeric_limits<int>::max();

// Compared in this order with each runner option; names are unique.
const Option kOptions[] = {
    {"--help", Switch{[](Parse &p) -> bool & { return p.help; }}, nullptr, Section::kUsage, "", ""},
    {"--version", Switch{[](Parse &p) -> bool & { return p.version; }}, nullptr, Section::kUsage,
     "", ""},
    {"--demo", Switch{[](Parse &p) -> bool & { return p.demo; }}, nullptr, Section::kUsage, "", ""},
    {"--batch", Word{[](Parse &p) -> std::string & { return p.options.batch_file; }}, &Parse::batch,
     Section::kUsage, "", ""},
    {"--optimise", Switch{[](Parse &p) -> bool & { return p.optimise; }}, nullptr, Section::kUsage,
     "", ""},
    {"--import", Word{[](Parse &p) -> std::string & { return p.options.import_dir; }},
     &Parse::import, Section::kUsage, "", ""},
    {"--replications",
     Number{[](Parse &p) -> int & { return p.options.replications; }, 1, kMaxInt,
            "a number of runs of 1 or more"},
     &Parse::replications, Section::kOptimisation, "--replications N",
     "judge each candidate by the mean of N runs with -set_rand S+1 ... S+N (S: --seed, else "
     "1), -j J of them at a time"},
    {"--slurm", Switch{[](Parse &p) -> bool & { return p.options.slurm; }}, nullptr,
     Section::kUsage, "", ""},
    {"--slurm-args", Word{[](Parse &p) -> std::string & { return p.options.slurm_args; }},
     &Parse::slurm_options, Section::kUsage, "", ""},
    {"--dry-run", Switch{[](Parse &p) -> bool & { return p.options.dry_run; }},
     &Parse::slurm_options, Section::kUsage, "", ""},
    {"--collect", Word{[](Parse &p) -> std::string & { return p.options.collect_path; }},
     &Parse::collect, Section::kUsage, "", ""},
    {"--horizon",
     Number{[](Parse &p) -> int & { return p.options.horizon.emplace(); }, 1, kMaxInt,
            "a number of minutes of 1 or more"},
     nullptr, Section::kUsage, "", ""},

    {"--in-dir", Word{[](Parse &p) -> std::string & { return p.options.in_dir; }},
     &Parse::dirs_given, Section::kRunner, "--in-dir DIR",
     "input directory handed to the engine (the engine option -in_dir, the variable "
     "TAVRIN_IN_DIR and a built-in default apply otherwise)"},
    {"--out-dir", Word{[](Parse &p) -> std::string & { return p.options.out_dir; }},
     &Parse::dirs_given, Section::kRunner, "--out-dir DIR",
     "output directory handed to the engine (likewise -out_dir, TAVRIN_OUT_DIR)"},
    {"--lots", Switch{[](Parse &p) -> bool & { return p.options.print_lots; }}, nullptr,
     Section::kRunner, "--lots", "print each delivered lot on standard output"},
    {"--load-lots", Word{[](Parse &p) -> std::string & { return p.options.lots_file; }}, nullptr,
     Section::kRunner, "--load-lots FILE",
     "enter every lot of a lot status file (an earlier run's snapshot, an imported fab's "
     "wip.lstat) before the first minute; the lots keep their ages and count when they "
     "leave"},
    {"-j",
     Number{[](Parse &p) -> int & { return p.options.parallel_jobs; }, 1, kMaxInt,
            "a number of jobs of 1 or more"},
     &Parse::jobs_given, Section::kRunner, "-j, --jobs N",
     "batch jobs or study runs at the same time"},
    {"--jobs",
     Number{[](Parse &p) -> int & { return p.options.parallel_jobs; }, 1, kMaxInt,
            "a number of jobs of 1 or more"},
     &Parse::jobs_given, Section::kRunner, "", ""},
    {"--machine-counts",
     Counts{[](Parse &p) -> std::vector<int> & { return p.options.machine_counts; }}, nullptr,
     Section::kRunner, "--machine-counts N0,N1,...",
     "machine counts of tool sets 0, 1, ... for this run, set right after initialisation"},
    {"--log-dir", Word{[](Parse &p) -> std::string & { return p.options.log_dir; }}, nullptr,
     Section::kRunner, "--log-dir DIR", "where batch job logs go (default: FILE_logs)"},
    {"--", Switch{[](Parse &p) -> bool & { return p.engine_only; }}, nullptr, Section::kRunner,
     "--", "everything after it is an engine option"},

    {"--iterations",
     Number{[](Parse &p) -> int & { return p.options.optimisation.iterations; }, 1, kMaxInt,
            "a whole number of 1 or more"},
     &Parse::optimise_options, Section::kOptimisation, "--iterations N",
     "runs, the first included [500]"},
    {"--revenue",
     Number{[](Parse &p) -> int & { return p.options.optimisation.revenue_per_wafer; }, 0, kMaxInt,
            "a whole number of 0 or more"},
     &Parse::optimise_options, Section::kOptimisation, "--revenue N",
     "revenue per delivered wafer [1000]"},
    {"--depreciation",
     Number{[](Parse &p) -> int & { return p.options.optimisation.depreciation_minutes; }, 1,
            kMaxInt, "a whole number of 1 or more"},
     &Parse::optimise_options, Section::kOptimisation, "--depreciation N",
     "depreciation period of a machine in minutes [2628000]"},
    {"--temperature",
     Number{[](Parse &p) -> int & { return p.options.optimisation.annealing_constant; }, 0, kMaxInt,
            "a whole number of 0 or more"},
     &Parse::optimise_options, Section::kOptimisation, "--temperature N",
     "annealing constant G [1000000]; run r+1 is judged at G / ln(r + 1.718281828)"},
    {"--constant-temperature",
     Switch{[](Parse &p) -> bool & { return p.options.optimisation.constant_temperature; }},
     &Parse::optimise_options, Section::kOptimisation, "--constant-temperature",
     "keep the temperature at G"},
    {"--sa-only", Switch{[](Parse &p) -> bool & { return p.options.optimisation.sa_only; }},
     &Parse::optimise_options, Section::kOptimisation, "--sa-only",
     "no usage rules: every run repeats the current counts"},
    {"--min",
     Number{[](Parse &p) -> int & { return p.options.optimisation.thresholds.min; }, 0, 100,
            "a percentage from 0 to 100"},
     &Parse::optimise_options, Section::kOptimisation, "--min N, --mid N",
     "remove a machine whose last machine was used less than N % [25] (or [40] while "
     "more than two remain)"},
    {"--mid",
     Number{[](Parse &p) -> int & { return p.options.optimisation.thresholds.mid; }, 0, 100,
            "a percentage from 0 to 100"},
     &Parse::optimise_options, Section::kOptimisation, "", ""},
    {"--max",
     Number{[](Parse &p) -> int & { return p.options.optimisation.thresholds.max; }, 0, 100,
            "a percentage from 0 to 100"},
     &Parse::optimise_options, Section::kOptimisation, "--max N",
     "add a machine where the mean usage is above N % [65]"},
    {"--seed", Seed{[](Parse &p) -> std::uint64_t & { return p.options.seed.emplace(); }}, nullptr,
     Section::kOptimisation, "--seed N", "seed of the acceptance draws [from the clock]"},
};

bool has_white_space(std::string_view text) {
  return text.find_first_of(" \t\n\r\v\f") != std::string_view::npos;
}

// A whole token as a number of type T, with an optional sign for signed types.
template <typename T>
bool whole_number(std::string_view text, T &value) {
  // std::from_chars accepts a minus sign for signed types but no plus sign, so a plus is taken off
  // here. For the unsigned seed a minus is refused.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole token must be used up: "12x" stops at the x and fails, and so does a lone "+", which
  // is empty by now. A number outside the range of T sets failure and leaves value as it was.
  return failure == std::errc() && end == text.data() + text.size() && !text.empty();
}

// "4,2,0,3": whole numbers of 0 or more separated by commas.
bool counts(std::string_view text, std::vector<int> &values) {
  // Clearing first makes a repeated --machine-counts replace the earlier list instead of extending
  // it.
  values.clear();
  for (;;) {
    const auto comma = text.find(',');
    int value = 0;
    // Without a comma substr() takes the rest of the text. An empty piece is no number, so "",
    // "4,,2" and "4,2," are all refused; a list that is accepted therefore has at least one count.
    if (!whole_number(text.substr(0, comma), value) || value < 0) return false;
    values.push_back(value);
    // The piece just stored was the last one. For "4,2" the first pass stores 4 and leaves "2",
    // and the second stores 2 and ends here.
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

// Joins several lambdas into one object with a call operator for each alternative of Argument, so
// that std::visit picks the case by type. An alternative added to Argument without a case in
// read_option() does not compile.
template <class... Cases>
struct Overloaded : Cases... {
  using Cases::operator()...;
};
// Lets the compiler deduce the lambda types from the braces; C++17 needs this guide for an
// aggregate.
template <class... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

// Reads one runner option and its value, if it takes one, from argv[i] on.
bool read_option(const Option &option, int argc, const char *const argv[], int &i, Parse &p,
                 std::string &error) {
  const std::string name(option.name);
  // Takes the next word as the value whatever it looks like: "--out-dir --lots" names a directory
  // "--lots". i belongs to the loop in parse_runner_options(), so moving it here keeps the value
  // from being read again as an option.
  const auto value = [&](std::string &text) {
    if (i + 1 >= argc) {
      error = name + " needs a value";
      return false;
    }
    text = argv[++i];
    return true;
  };
  std::string text;
  // Each case returns whether the option was read. A switch takes no value and cannot fail: its
  // case sets the flag and returns that same true. The other cases leave a message in error when
  // they fail, except that a missing value is reported by the helper above.
  const bool read = std::visit(
      Overloaded{
          [&](Switch target) { return target(p) = true; },
          [&](Word target) { return value(target(p)); },
          [&](const Number &number) {
            if (!value(text)) return false;
            // Fetched after the value is known to exist, because for --horizon this call already
            // makes the optional hold a value. The number is stored before its range is checked,
            // so a refused one stays in the setting while the parse fails.
            int &setting = number.target(p);
            if (whole_number(std::string_view(text), setting) && setting >= number.least &&
                setting <= number.most)
              return true;
            error = name + " needs " + std::string(number.needs) + ", not \"" + text + "\"";
            return false;
          },
          [&](Seed target) {
            // As for a number, the value comes first: the target of --seed fills its optional, and
            // settle_mode() takes a filled optional as a given seed.
            if (!value(text)) return false;
            if (whole_number(std::string_view(text), target(p))) return true;
            error = name + " needs a whole number, not \"" + text + "\"";
            return false;
          },
          [&](Counts target) {
            if (!value(text)) return false;
            if (counts(text, target(p))) return true;
            error = name + " needs machine counts separated by commas, not \"" + text + "\"";
            return false;
          },
      },
      option.argument);
  // The group is marked after a successful read, for whichever kind of argument the option has.
  if (read && option.group != nullptr) p.*option.group = true;
  return read;
}

// The rules for combining modes and options, once the whole line is read.
bool settle_mode(Parse &p, std::string &error) {
  // The checks run from top to bottom and the first that applies decides, so later ones rely on
  // what earlier ones have excluded. Help comes before version and both come before any conflict:
  // "--help --batch jobs --demo" still shows the help. Errors found while reading the line come
  // earlier still, so "--help --unknown" reports the unknown option.
  RunnerOptions &options = p.options;
  if (p.help) {
    options.mode = Mode::kHelp;
    return true;
  }
  if (p.version) {
    options.mode = Mode::kVersion;
    return true;
  }
  if (p.collect) {
    // "--collect DIR" is exactly two words, so this one test refuses every further option, engine
    // options included.
    if (p.words != 2) {
      error = "--collect takes the study's folder (or plan file) and nothing else";
      return false;
    }
    options.mode = Mode::kCollect;
    return true;
  }
  // --replications has no mode of its own: it changes a single run, a batch or an optimisation,
  // and options.replications carries the number. The modes and options that cannot be repeated
  // this way are refused here.
  if (p.replications && (p.demo || p.import || options.print_lots)) {
    error = "--replications does not apply to --demo, --import or --lots";
    return false;
  }
  if (p.replications && !options.lots_file.empty()) {
    error = "--load-lots does not apply to --replications";
    return false;
  }
  // Optimisation is excluded although it accepts --replications. Once this is passed, any Slurm
  // option implies a study of a single model or of a batch.
  if ((options.slurm || p.slurm_options) && (!p.replications || p.optimise)) {
    error = "--slurm, --slurm-args and --dry-run apply only to --replications (without --optimise)";
    return false;
  }
  // Reached when --replications was given with --slurm-args or --dry-run but without --slurm
  // itself.
  if (p.slurm_options && !options.slurm) {
    error = "--slurm-args and --dry-run apply only to --slurm";
    return false;
  }
  // An empty list means that the option was absent, since counts() accepts no empty list; no flag
  // is needed.
  if (!options.machine_counts.empty() &&
      (p.batch || p.demo || p.optimise || p.import || p.replications)) {
    error = "--machine-counts applies only to a single run";
    return false;
  }
  // Each of these names a mode, so at most one may be set; "--batch jobs --demo" adds up to 2.
  // With none set the line is a single run.
  if ((p.batch ? 1 : 0) + (p.demo ? 1 : 0) + (p.optimise ? 1 : 0) + (p.import ? 1 : 0) > 1) {
    error = "--batch, --demo, --optimise and --import cannot be combined";
    return false;
  }
  if (p.import) {
    // --out-dir is required here. --horizon and --seed are missing from the test because they are
    // allowed, and --replications, the Slurm options and --machine-counts because the checks above
    // have already refused them. An option added to the parser that makes no sense for an import
    // needs a test here or above.
    if (options.out_dir.empty() || !options.in_dir.empty() || options.print_lots ||
        !options.lots_file.empty() || p.optimise_options || p.jobs_given ||
        !options.log_dir.empty() || !options.engine_options.empty()) {
      error = "--import takes the tables' folder, --out-dir and optionally --horizon and --seed";
      return false;
    }
    options.mode = Mode::kImport;
    return true;
  }
  // An import has returned by now, so a horizon at this point belongs to another mode.
  if (options.horizon) {
    error = "--horizon applies only to --import";
    return false;
  }
  // An import with a seed has returned as well, which is why the message names --import while the
  // test does not.
  if (options.seed && !p.optimise && !p.replications) {
    error = "--seed applies only to --optimise, --replications and --import";
    return false;
  }
  // --replications is not in this group, although --help lists it among the optimisation options;
  // it also works without --optimise.
  if (p.optimise_options && !p.optimise) {
    error =
        "--iterations, --revenue, --depreciation, --temperature, --constant-temperature, "
        "--sa-only, --min, --mid and --max apply only to --optimise";
    return false;
  }
  if (p.batch) {
    // The first engine option is quoted because a mistyped runner option with a single dash also
    // ends up in this list.
    if (!options.engine_options.empty()) {
      error = "--batch takes its engine options from the batch file, not \"" +
              options.engine_options.front() + "\"";
      return false;
    }
    // The flag is tested and not the two directories, so that an empty value given on the command
    // line is refused too. -j and --log-dir are not tested, as a batch takes both.
    if (p.dirs_given || options.print_lots || !options.lots_file.empty()) {
      error = "--in-dir, --out-dir, --lots and --load-lots do not apply to --batch";
      return false;
    }
    options.mode = Mode::kBatch;
    return true;
  }
  // Batches have returned above, so --log-dir is wrong in every mode that is left, and -j is right
  // only where several runs share the work. "--optimise -j 4" is refused, while "--optimise
  // --replications 8 -j 4" passes.
  if ((p.jobs_given && !p.replications) || !options.log_dir.empty()) {
    error = "-j and --log-dir apply only to --batch (-j also to --replications)";
    return false;
  }
  if (p.optimise) {
    if (options.print_lots) {
      error = "--lots does not apply to --optimise";
      return false;
    }
    if (!options.lots_file.empty()) {
      error = "--load-lots does not apply to --optimise";
      return false;
    }
    options.mode = Mode::kOptimise;
    return true;
  }
  // The directories are refused for the demo alone; a single run and an optimisation accept them.
  if (p.demo && p.dirs_given) {
    error = "--demo always reads the bundled demo and writes into ./out";
    return false;
  }
  if (p.demo && !options.lots_file.empty()) {
    error = "--load-lots does not apply to --demo";
    return false;
  }
  // A line that names no mode is a single run, even when it is empty or holds nothing but engine
  // options.
  options.mode = p.demo ? Mode::kDemo : Mode::kRun;
  return true;
}

constexpr std::size_t kHelpWidth = 80;

// Words of a text in lines of at most `width` characters (a longer word stands alone).
std::vector<std::string> wrapped(std::string_view text, std::size_t width) {
  // Starting with one empty line keeps lines.back() valid and gives an empty text one line, so
  // option_list() still prints the name of an option without help.
  std::vector<std::string> lines(1);
  for (std::size_t start = 0; start < text.size();) {
    // find() returns npos after the last word; the minimum turns that into the end of the text.
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const std::string_view word = text.substr(start, end - start);
    // The 1 is the space that would join the word. With width 10, "keep the" has 8 characters and
    // "old" would make 8 + 1 + 3 = 12, so it starts a new line. An empty line takes any word,
    // which is how one longer than the width gets through.
    if (!lines.back().empty() && lines.back().size() + 1 + word.size() > width)
      lines.emplace_back();
    lines.back() += (lines.back().empty() ? "" : " ") + std::string(word);
    // Steps over the space. After the last word start lies one past the size, which the loop
    // condition covers because it compares with less than.
    start = end + 1;
  }
  return lines;
}

// The entries of one section of --help: the shown names in a column, their help
// beside them.
std::string option_list(Section section) {
  std::size_t names = 0;
  for (const Option &option : kOptions)
    if (option.section == section) names = std::max(names, option.shown.size());
  // Two spaces of indent, the longest name and a gap of three. For the runner options the longest
  // is "--machine-counts N0,N1,..." with 26 characters, so help starts at column 31 and has 49
  // characters a line. The column must stay below kHelpWidth, or the unsigned subtraction below
  // wraps round.
  const std::size_t column = 2 + names + 3;
  std::string text;
  for (const Option &option : kOptions) {
    // --jobs and --mid have no text of their own here: the entries of -j and --min show them too.
    if (option.section != section || option.shown.empty()) continue;
    std::string line = "  " + std::string(option.shown);
    for (const std::string &part : wrapped(option.help, kHelpWidth - column)) {
      // Pads the name to the column on the first line. line is cleared after each part, so on
      // later lines the same call produces the indent alone.
      line.resize(column, ' ');
      text += line + part + '\n';
      line.clear();
    }
  }
  return text;
}

}  // namespace

bool parse_runner_options(int argc, const char *const argv[], RunnerOptions &options,
                          std::string &error) {
  Parse p{options};
  // argv[0] is the program name, so the words start at 1, as does the loop.
  p.words = argc - 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Two dashes mark a runner option, and -j is the one exception with a single dash. "-t 500"
    // therefore goes to the engine as two tokens, and so does "-j4" as one, because the name must
    // stand alone. After a bare "--" even "--help" is an engine option.
    if (p.engine_only || (arg.substr(0, 2) != "--" && arg != "-j")) {
      // The engine splits its command line at white space and knows no quoting.
      if (has_white_space(arg)) {
        error = "engine option \"" + std::string(arg) + "\" contains white space";
        return false;
      }
      options.engine_options.emplace_back(arg);
      continue;
    }
    // The whole word must equal a name in the table: neither shortened names nor the form
    // "--jobs=4" are accepted.
    const Option *option = std::find_if(std::begin(kOptions), std::end(kOptions),
                                        [&](const Option &o) { return o.name == arg; });
    if (option == std::end(kOptions)) {
      error = "unknown option " + std::string(arg);
      return false;
    }
    // i may come back one further on, at the value of the option, and the loop then goes on behind
    // it.
    if (!read_option(*option, argc, argv, i, p, error)) return false;
  }
  // The combinations are judged after the last word, so the order in which options are given does
  // not matter for them.
  return settle_mode(p, error);
}

// The two option lists come from the table, so a new runner or optimisation option appears by
// itself. The rest is written by hand: an option of Section::kUsage has to be described here, and
// the exit statuses must be kept in step with the constants in run_session.h. Defaults in brackets
// are also plain text in the table, so a changed default needs a changed help line.
std::string usage_text() {
  return R"(Usage:
  tavrin [--in-dir DIR] [--out-dir DIR] [--lots] [--load-lots FILE] [--]
         [engine options]
      One whole run: initialise the engine with the engine options, simulate up
      to the total time (-t, default 200000 minutes), write the output files.
  tavrin --batch FILE [-j N] [--log-dir DIR]
      Run every job line of a batch file ("Tavrin ... options") as a separate
      process, N at a time (default: one per processor core).
  tavrin --demo [engine options]
      Run the bundled demo fab and write its results into ./out.
  tavrin --optimise [optimisation options] [--in-dir DIR] [--out-dir DIR] [--]
         [engine options]
      Tool count optimisation: repeated whole runs (the engine is loaded afresh
      for each) whose machine counts follow usage rules and simulated
      annealing, within the bounds of the optimisation file beside the tool set
      file (mach_dat.mset -> mach_dat.opti). Writes OUT_opt.data and
      OUT_opt.log into the output directory (OUT: the -out value, "tavrin").
      Ctrl-C stops after the current run.
  tavrin --import TABLES --out-dir MODEL [--horizon MINUTES] [--seed N]
      Turn a fab's tables (tool families, routes, parts, release streams,
      initial WIP, downtimes, setups, transport: tab-separated, columns by
      name) into a model folder: mach_dat.mset, the run sheets, lots.strt
      covering the horizon (default 1051200 minutes, two years), the initial
      WIP as wip.lstat, and import.txt, the report of every approximation.
      Start a run from that WIP with --load-lots wip.lstat.
  tavrin --replications N [--seed S] [-j J] [--in-dir DIR] [--out-dir D] [--]
         [engine options]
      A study: N whole runs of the model, run k with -set_rand S+k (S: 1), J
      at a time (default: one per processor core), each writing into
      D/rep001, D/rep002, ...; then D/OUT_summary.tsv with n, mean, sd, the
      95 % interval of the mean, min and max of every measure.
  tavrin --batch FILE --replications N [--seed S] [-j J] [--log-dir DIR]
      A sweep: every job line N times with the same seeds; each job writes
      into the rep folders of its own output directory, and the log folder
      gets BATCH_summary.tsv: a block per job and the differences of each job
      from the first, paired by seed.
  tavrin ... --replications N --slurm [--slurm-args "ARGS"] [--dry-run]
      The same study on a Slurm cluster: a job array of the runs and a job
      after it that collects the summary (--dry-run: show the script only).
  tavrin --collect DIR
      The summary of the study in DIR (or of one plan file) from the runs
      that finished; the runs that did not are named and left out.
  tavrin --help | --version

Runner options:
)" + option_list(Section::kRunner) +
         R"(
Optimisation options (defaults in brackets):
)" + option_list(Section::kOptimisation) +
         R"(
Common engine options:
  -t minutes           total simulation time        -set_rand seed   random seed
  -in_strt file        lot start file               -in_mset file    tool set file
  -in_dir dir          input directory              -out_dir dir     output directory
  -out name            base name of output files    -use minute      start of statistics
  -op / -in_op file    operator demand (.opo)       -cost            cost events
  -trace [toolset]     time series files            -no_out          fewer log lines
  -all_cr -all_sptf -all_odd -all_edd -all_wspt     one dispatch rule for all tool sets

A run stops within a simulated day on SIGINT (Ctrl-C) or SIGTERM and writes
its output files for the minutes simulated; a second signal ends it at once.
A batch passes the signal on to its running jobs and starts no further job.
Jobs of a batch that write the same output files run one after another.

Exit status: 0 success (also an optimisation stopped with Ctrl-C, and a run
whose standard output was closed by its reader), 1 failed initialisation,
simulation or output (an output file or standard output could not be
written), a lot status file of --load-lots that cannot be read or whose lots
the engine does not take, or a missing optimisation file, 2 wrong use of the
runner (or a batch file without jobs), 130 / 143 a run or batch stopped by
SIGINT / SIGTERM. A batch run exits with 1 when any job failed, a study when
any run failed (the summary leaves such runs out). The engine's own log is
console.log in the working directory.
)";
}

}  // namespace tavrin::cli
