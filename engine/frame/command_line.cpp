// Reading the engine's command line into the run configuration.
#include "frame/command_line.h"

#include <cstdio>
#include <limits>

#include "frame/engine_state.h"
#include "frame/reporting.h"
#include "input/number_text.h"
#include "platform/platform.h"

namespace tavrin {

// Turns the command line text into a filled RunConfig in three passes that apply_command_line runs
// in order. The text is split into tokens, a cursor walks them while a table maps each option name
// to its handler, and a final pass settles the directories and joins them to the file names.
// Handlers write straight into the RunConfig and answer with a Step that tells the loop to go on,
// fail or stop early. Values are checked as they are read, so where one option looks at another's
// field, their order on the line matters. File names get their directories only in the last pass,
// after every option has been read.
const char *const kUsageText =
    "\n Usage:\n"
    "[-d [toolset no.]] [-t time] [-p1] [-op] [-in_op filename] [-use starttime]\n"
    "[-in_strt filename] [-in_mset filename] [-in_fto filename] [-out filename]\n"
    "[-in_dir dir] [-out_dir dir] [-trace [toolset no.]]   \n"
    "[-ff0 value] [-ff1 value] [-ff2 value] [-sptf_wait time] [-batch_wait time]  \n"
    "[-lot_y percent] [-waf_y percent] [-wip no_lots] [-buf buffer_no no_lots]\n"
    "[-rand_dur percent] [-rand_unl time] [-exp_dur] [-set_rand value] [-cost] \n"
    "[-all_cr] [-all_sptf] [-all_odd] [-all_edd] [-all_wspt] [-all_dispa value] \n"
    "[-no_out] [-cont_out] [-ga_mtbf [value]] [-ga_mttr [value]]\n"
    "\n"
    "Debug options:\n"
    "-no_mttr -no_maint -no_delay -no_setup -no_trans\n"
    "\n";

namespace {

// Compares plain characters, so unlike std::isspace it does not depend on the locale and accepts
// characters with a negative value.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The name without the extension of its last path part: a dot in a folder
// name ("../res/run1", "a.b/c") is not an extension.
std::string cut_extension(const std::string &name) {
  // Both positions count from the start of the name: in "a.b/c" the dot is at 1 and the slash at
  // 3, so the name is returned whole, while "res/run1.out" has its dot after the slash and becomes
  // "res/run1".
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

// The answer of a handler to read_options: read the next option, fail with the usage text, or end
// the reading early for -issue. A refused value that has a fallback still answers kGoOn.
enum class Step { kGoOn, kUsageError, kIssue };

// Walks the argument list; the current token is the option being read.
class OptionCursor {
 public:
  // Keeps references only, so the argument list and the configuration must outlive the cursor.
  OptionCursor(const std::vector<std::string> &args, RunConfig &cfg) : args_(args), cfg_(cfg) {}

  bool at_end() const { return pos_ >= args_.size(); }
  const std::string &current() const { return args_[pos_]; }
  void advance() { ++pos_; }
  // Counts the tokens after the current one. The subtraction is unsigned and would wrap past the
  // end, so it needs a cursor that is not at_end().
  std::size_t left() const { return args_.size() - pos_ - 1; }
  bool has_next() const { return pos_ + 1 < args_.size(); }
  // Valid only after has_next() has returned true; there is no check here.
  const std::string &next() const { return args_[pos_ + 1]; }
  // Leaves the cursor on the operand just used, not behind it; the advance() in the loop of
  // read_options then moves on to the next option.
  void skip_next() { ++pos_; }
  RunConfig &cfg() { return cfg_; }

  // Reads the next token as an integer above 0 and skips it.
  bool take_positive(std::int32_t &value) {
    if (!has_next()) return false;
    const std::int32_t n = leading_int(next());
    // The token is used up even when it is refused below. The target keeps its earlier value in
    // that case, and the callers turn the false into a usage error.
    skip_next();
    if (n <= 0) return false;
    value = n;
    return true;
  }

  // Reads the next token as a value and skips it.
  bool take_text(std::string &value) {
    if (!has_next()) return false;
    value = next();
    skip_next();
    return true;
  }

  // An optional tool set number: taken when it reads as 1 or more or is exactly "0".
  void take_optional_toolset(std::int32_t &value) {
    if (!has_next()) return;
    // The text is compared as well because a reading of 0 alone does not prove that a number was
    // given. With "-d 0" the 0 is taken, whereas a following token that is neither "0" nor reads
    // as 1 or more stays in place and is handled as the next option.
    const std::int32_t n = leading_int(next());
    if (n >= 1 || next() == "0") {
      value = n;
      skip_next();
    }
  }

 private:
  const std::vector<std::string> &args_;
  RunConfig &cfg_;
  // Starts at 1 because element 0 stands for the program name; a list with only that element is at
  // its end at once.
  std::size_t pos_ = 1;
};

void send_and_log(const std::string &text) {
  send_status(text);
  log_after_empty_line(text);
}

// For handlers whose operand is mandatory: a missing or refused one becomes a usage error, which
// ends the reading.
Step ok_if(bool accepted) {
  return accepted ? Step::kGoOn : Step::kUsageError;
}

// Reads a percentage from 0 to 100 for the two yield options. A missing operand is a usage error,
// but one out of range only prints `refusal`, switches the yield off again and lets the run go on:
// 85 is stored, while 120 leaves `percent` as it was. Zero must be written exactly as "0", so that
// other text reading as 0 is refused.
Step read_yield(OptionCursor &c, bool &on, std::int32_t &percent, const char *refusal) {
  on = true;
  if (!c.has_next()) return Step::kUsageError;
  const std::int32_t n = leading_int(c.next());
  if ((n >= 1 && n <= 100) || c.next() == "0") {
    percent = n;
  } else {
    std::fputs(refusal, stderr);
    on = false;
  }
  c.skip_next();
  return Step::kGoOn;
}

// `prio` indexes class_flow_factor, and the option table passes 0 to 2. A factor below 1, such as
// 0.8, keeps the value already held and prints it; the operand is skipped either way, so it is not
// mistaken for an option.
Step read_flow_factor(OptionCursor &c, int prio) {
  if (!c.has_next()) return Step::kUsageError;
  const double value = leading_decimal(c.next());
  // A reference, so the refusal message below shows the value that stays in force.
  float &factor = c.cfg().class_flow_factor[prio];
  // A value beyond the float range would make every due date of the class infinite.
  if (value >= 1.0 && value <= std::numeric_limits<float>::max()) {
    factor = static_cast<float>(value);
  } else {
    std::fprintf(stderr, "\nError in flow factor definition, preset value %4.1f is used.\n",
                 static_cast<double>(factor));
  }
  c.skip_next();
  return Step::kGoOn;
}

// The first rule on the line wins, with 0 meaning that none is set yet: after "-all_cr -all_odd"
// the code stays 1 and the second option is only reported. A value stored earlier by -all_dispa
// counts as set too. The message names the option through current(), which works because no
// operand has been skipped.
Step set_rule_all(OptionCursor &c, std::int32_t code) {
  RunConfig &cfg = c.cfg();
  if (cfg.dispatch_rule_all == 0) {
    cfg.dispatch_rule_all = code;
  } else {
    send_and_log("A dispatch rule is already set, " + c.current() + " will be ignored.");
  }
  return Step::kGoOn;
}

// The operand is optional. The preset is stored first and replaced only by a value above 0; any
// other token is left for the main loop to read as an option. So -ga_mtbf at the end of the line
// gives 0.7, and "-ga_mtbf 2" gives 2.
Step read_gamma_shape(OptionCursor &c, double &shape, double preset) {
  shape = preset;
  if (c.has_next()) {
    const double value = leading_decimal(c.next());
    if (value > 0) {
      shape = value;
      c.skip_next();
    }
  }
  return Step::kGoOn;
}

// The start must lie strictly below total_time as it stands at this moment, so a -t further along
// the line is not taken into account. With a total time of 1000, 999 is accepted, while 1000 gives
// a warning and a start of 0 and the run continues. Only a missing operand or one not above 0 is a
// usage error.
Step read_use(OptionCursor &c) {
  RunConfig &cfg = c.cfg();
  std::int32_t n = 0;
  if (!c.take_positive(n)) return Step::kUsageError;
  if (n < cfg.total_time) {
    cfg.use_start = n;
    return Step::kGoOn;
  }
  cfg.use_start = 0;
  const std::string lines[] = {
      "***** Warning *****",
      "Argument to -use has to be smaller than simulation time (argument to -t).",
      " -use 0 assumed !"};
  for (const auto &line : lines) log_line(line);
  report_problem(lines[0] + "\n" + lines[1] + "\n" + lines[2], kTitleWarning, Icon::kNone);
  return Step::kGoOn;
}

Step read_buffer_limit(OptionCursor &c) {
  RunConfig &cfg = c.cfg();
  // Both operands are required up front, so a line ending after the tool set number fails before
  // anything is stored. The && below reads them in order, tool set first and lots second.
  if (c.left() < 2) return Step::kUsageError;
  return ok_if(c.take_positive(cfg.buffer_limit_toolset) && c.take_positive(cfg.buffer_limit_lots));
}

// This option and -exp_dur exclude each other, and the one read first stays in force.
Step read_rand_dur(OptionCursor &c) {
  RunConfig &cfg = c.cfg();
  if (cfg.exp_dur_on) {
    send_and_log("-exp_dur already set, -rand_dur ignored");
    // The ignored option's number has to be skipped as well; in "-exp_dur -rand_dur 10" the 10
    // would otherwise be looked up as an option and fail as unknown.
    if (c.has_next() && leading_int(c.next()) > 0) c.skip_next();
    return Step::kGoOn;
  }
  if (!c.take_positive(cfg.rand_dur_percent)) return Step::kUsageError;
  cfg.rand_dur_on = true;
  return Step::kGoOn;
}

Step read_exp_dur(OptionCursor &c) {
  RunConfig &cfg = c.cfg();
  if (cfg.rand_dur_on) {
    send_and_log("-rand_dur already set, -exp_dur ignored");
  } else {
    cfg.exp_dur_on = true;
  }
  return Step::kGoOn;
}

using Handler = Step (*)(OptionCursor &);

// One row of the option table. The handlers are lambdas without captures or plain functions, so
// each converts to a function pointer, and all they need comes through the cursor.
struct Option {
  const char *name;
  Handler handle;
};

// Compared in this order with each token; the first match decides.
const Option kOptions[] = {
    {"-d",
     [](OptionCursor &c) {
       c.cfg().debug_on = true;
       c.take_optional_toolset(c.cfg().debug_toolset);
       return Step::kGoOn;
     }},
    {"-waf_y",
     [](OptionCursor &c) {
       return read_yield(c, c.cfg().wafer_yield_on, c.cfg().wafer_yield,
                         "\nError in fab wafer yield definition, preset value 100 is used.\n");
     }},
    {"-lot_y",
     [](OptionCursor &c) {
       return read_yield(c, c.cfg().lot_yield_on, c.cfg().lot_yield,
                         "\nError in fab lot yield definition, preset value 100 is used.\n");
     }},
    {"-ff0", [](OptionCursor &c) { return read_flow_factor(c, 0); }},
    {"-ff1", [](OptionCursor &c) { return read_flow_factor(c, 1); }},
    {"-ff2", [](OptionCursor &c) { return read_flow_factor(c, 2); }},
    {"-set_rand", [](OptionCursor &c) { return ok_if(c.take_positive(c.cfg().seed)); }},
    {"-sptf_wait", [](OptionCursor &c) { return ok_if(c.take_positive(c.cfg().sptf_wait)); }},
    {"-batch_wait", [](OptionCursor &c) { return ok_if(c.take_positive(c.cfg().batch_wait)); }},
    {"-trace",
     [](OptionCursor &c) {
       c.cfg().trace_on = true;
       c.take_optional_toolset(c.cfg().trace_toolset);
       return Step::kGoOn;
     }},
    {"-p1", [](OptionCursor &c) { return c.cfg().p1_mode = true, Step::kGoOn; }},
    {"-no_mttr", [](OptionCursor &c) { return c.cfg().no_mttr = true, Step::kGoOn; }},
    {"-no_maint", [](OptionCursor &c) { return c.cfg().no_maint = true, Step::kGoOn; }},
    {"-no_delay", [](OptionCursor &c) { return c.cfg().no_delay = true, Step::kGoOn; }},
    {"-no_setup", [](OptionCursor &c) { return c.cfg().no_setup = true, Step::kGoOn; }},
    {"-no_trans", [](OptionCursor &c) { return c.cfg().no_trans = true, Step::kGoOn; }},
    {"-no_out", [](OptionCursor &c) { return c.cfg().no_out = true, Step::kGoOn; }},
    {"-cont_out", [](OptionCursor &c) { return c.cfg().cont_out = true, Step::kGoOn; }},
    {"-all_cr", [](OptionCursor &c) { return set_rule_all(c, 1); }},
    {"-all_sptf", [](OptionCursor &c) { return set_rule_all(c, 2); }},
    {"-all_odd", [](OptionCursor &c) { return set_rule_all(c, 3); }},
    {"-all_edd", [](OptionCursor &c) { return set_rule_all(c, 4); }},
    {"-all_wspt", [](OptionCursor &c) { return set_rule_all(c, 5); }},
    {"-all_dispa",
     [](OptionCursor &c) { return ok_if(c.take_positive(c.cfg().dispatch_rule_all)); }},
    {"-issue",
     [](OptionCursor &c) {
       // no_out has an effect here only if -no_out came earlier on the line. Options after -issue
       // are not read, and finish_run_config is not run.
       if (!c.cfg().no_out) console_log() << "\n     Issue number " << 1 << '\n';
       return Step::kIssue;
     }},
    {"-op", [](OptionCursor &c) { return c.cfg().operators_on = true, Step::kGoOn; }},
    {"-in_op",
     [](OptionCursor &c) {
       if (!c.take_text(c.cfg().operators_file)) return Step::kUsageError;
       // Naming an operator file switches the operators on by itself, without -op.
       c.cfg().operators_on = true;
       return Step::kGoOn;
     }},
    {"-t", [](OptionCursor &c) { return ok_if(c.take_positive(c.cfg().total_time)); }},
    {"-use", read_use},
    // The whole name is kept: a name cut short could open a different file.
    {"-in_strt", [](OptionCursor &c) { return ok_if(c.take_text(c.cfg().strt_file)); }},
    {"-in_mset",
     [](OptionCursor &c) {
       RunConfig &cfg = c.cfg();
       if (!c.take_text(cfg.mset_file)) return Step::kUsageError;
       // The cost file has no option of its own: its name follows the tool set file, so "fab.mset"
       // gives "fab.cost". The input directory is put before both names later.
       cfg.cost_file = cut_extension(cfg.mset_file) + ".cost";
       return Step::kGoOn;
     }},
    {"-in_fto", [](OptionCursor &c) { return ok_if(c.take_text(c.cfg().fto_file)); }},
    {"-out",
     [](OptionCursor &c) {
       std::string name;
       if (!c.take_text(name)) return Step::kUsageError;
       // The extension is dropped because each output file adds its own: "run1.out" gives the base
       // "run1" and from it "run1.log", "run1.wip" and so on.
       set_output_names(c.cfg(), cut_extension(name));
       return Step::kGoOn;
     }},
    {"-in_dir", [](OptionCursor &c) { return ok_if(c.take_text(c.cfg().in_dir)); }},
    {"-out_dir", [](OptionCursor &c) { return ok_if(c.take_text(c.cfg().out_dir)); }},
    {"-buf", read_buffer_limit},
    {"-rand_dur", read_rand_dur},
    {"-exp_dur", read_exp_dur},
    {"-rand_unl",
     [](OptionCursor &c) {
       if (!c.take_positive(c.cfg().rand_unl)) return Step::kUsageError;
       c.cfg().rand_unl_on = true;
       return Step::kGoOn;
     }},
    {"-wip", [](OptionCursor &c) { return ok_if(c.take_positive(c.cfg().wip_limit)); }},
    {"-ga_mtbf", [](OptionCursor &c) { return read_gamma_shape(c, c.cfg().ga_mtbf, 0.7); }},
    {"-ga_mttr", [](OptionCursor &c) { return read_gamma_shape(c, c.cfg().ga_mttr, 1.3); }},
    {"-cost", [](OptionCursor &c) { return c.cfg().cost_on = true, Step::kGoOn; }},
    {"AAA", [](OptionCursor &) { return Step::kGoOn; }},
};

// In remote mode the host gets only a short status and the usage text goes to the console log;
// otherwise the whole text is reported as a problem. Either way init_error is set, and the caller
// returns kFailed.
void report_usage_error() {
  if (engine().host.remote_mode) {
    send_status("Command line error");
    console_log() << "\nCommand line error\n\n" << kUsageText;
  } else {
    report_problem(kUsageText, kTitleError, Icon::kError);
  }
  engine().life.init_error = true;
}

void report_unknown_option(const std::string &token) {
  const std::string text = "\n Unknown option " + token + "\n" + kUsageText;
  if (engine().host.remote_mode) {
    send_and_log(text);
  } else {
    report_problem(text, kTitleError, Icon::kError);
  }
  engine().life.init_error = true;
}

// Tries the given directory, then the environment variable, then the built-in base with `leaf`
// appended directly, without a separator between them. A variable that yields an empty text is
// returned as it is, and finish_run_config then leaves the file names without a directory.
std::string directory_or_fallback(const std::string &given, const char *variable,
                                  const char *leaf) {
  if (!given.empty()) return given;
  if (const char *value = platform::environment(variable)) return value;
  return std::string(TAVRIN_DEFAULT_BASE_DIR) + leaf;
}

// An input directory has to exist already and is not created. A missing one sets sim_error, not
// the init_error used for option errors, and makes finish_run_config fail.
bool check_input_directory(const RunConfig &cfg) {
  const std::string &dir = cfg.in_dir;
  if (!platform::directory_exists(dir)) {
    console_log() << "Directory " << dir << " not found!\n\n";
    const std::string text = "\nDirectory " + dir + " not found!\n";
    if (engine().host.remote_mode) {
      send_and_log(text);
    } else {
      report_problem(text, kTitleEngineError, Icon::kNone);
    }
    engine().life.sim_error = true;
    return false;
  }
  if (!cfg.no_out) console_log() << "\nTAVRIN_IN_DIR = " << dir << '\n';
  return true;
}

// Unlike the input directory, a missing output directory is created, and the run fails only if
// that does not succeed.
bool prepare_output_directory(const RunConfig &cfg) {
  const std::string &dir = cfg.out_dir;
  if (!platform::directory_exists(dir)) {
    console_log() << "Directory " << dir << " not found!\n\n";
    if (!platform::create_directory(dir)) {
      console_log() << "Could not make directory " << dir << " !\n\n";
      return false;
    }
    console_log() << "Directory " << dir << " created!\n\n";
  }
  if (!cfg.no_out) console_log() << "TAVRIN_OUT_DIR = " << dir << "\n\n";
  return true;
}

}  // namespace

// The result starts with an empty element in the place of the program name, where read_options
// expects it. "-t 100" becomes {"", "-t", "100"}, and an empty text gives just {""}, which reads
// as no options at all.
std::vector<std::string> split_command_line(std::string_view text) {
  const std::string line = std::string(text) + " End";
  std::vector<std::string> args{std::string()};
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    // An empty token means that only white space was left at the end of the line.
    if (i == start) break;
    std::string token = line.substr(start, i - start);
    if (token == "End") break;
    args.push_back(std::move(token));
  }
  return args;
}

// Stops at the first error, so `cfg` may then hold the options read before it. Names are compared
// as whole tokens, so "-t" does not match "-trace".
OptionsResult read_options(const std::vector<std::string> &args, RunConfig &cfg) {
  OptionCursor cursor(args, cfg);
  for (; !cursor.at_end(); cursor.advance()) {
    const std::string &token = cursor.current();
    const Option *match = nullptr;
    for (const Option &option : kOptions) {
      if (token == option.name) {
        match = &option;
        break;
      }
    }
    if (match == nullptr) {
      report_unknown_option(token);
      return OptionsResult::kFailed;
    }
    switch (match->handle(cursor)) {
      case Step::kGoOn:
        break;
      case Step::kUsageError:
        report_usage_error();
        return OptionsResult::kFailed;
      case Step::kIssue:
        return OptionsResult::kIssue;
    }
  }
  return OptionsResult::kReady;
}

// Replaces all the output names together, so they always share one base. It can be called again
// with a longer base, as finish_run_config does to add the directory.
void set_output_names(RunConfig &cfg, const std::string &base_name) {
  cfg.out_base = base_name;
  const std::string &base = cfg.out_base;
  cfg.use_file = base + ".use";
  cfg.log_file = base + ".log";
  cfg.out_file = base + ".out";
  cfg.opo_file = base + ".opo";
  cfg.scp_file = base + ".scp";
  cfg.wip_file = base + ".wip";
  cfg.buf_file = base + ".buf";
  cfg.exo_file = base + ".exo";
  cfg.prod_file = base + ".prod";
  cfg.tra_file = base + ".tra";
  cfg.occ_file = base + ".occ";
}

// Must run once, after the last option: a second run would put the directories before the names
// again. With in_dir "data", "fab.mset" becomes "data/fab.mset".
bool finish_run_config(RunConfig &cfg) {
  if (!cfg.no_out) console_log() << "\nSeed value used: " << cfg.seed << '\n';
  if (!cfg.lot_start_file_given()) {
    console_log() << "\nNo input file *.strt has been defined!\nLots are now started manually.\n";
    send_lot_text("No *.strt file is specified. Please start lots manually!");
  }

  cfg.in_dir = directory_or_fallback(cfg.in_dir, "TAVRIN_IN_DIR", "in");
  cfg.out_dir = directory_or_fallback(cfg.out_dir, "TAVRIN_OUT_DIR", "out");

  if (!cfg.in_dir.empty()) {
    // Checked before the output directory is touched, so a run without its input directory creates
    // no output directory.
    if (!check_input_directory(cfg)) return false;
    const std::string prefix = cfg.in_dir + "/";
    // Without a lot start file the name is left alone, since those lots are started by hand.
    if (cfg.lot_start_file_given()) cfg.strt_file = prefix + cfg.strt_file;
    cfg.mset_file = prefix + cfg.mset_file;
    cfg.fto_file = prefix + cfg.fto_file;
    cfg.operators_file = prefix + cfg.operators_file;
    cfg.cost_file = prefix + cfg.cost_file;
  }
  if (!cfg.out_dir.empty()) {
    if (!prepare_output_directory(cfg)) return false;
    set_output_names(cfg, cfg.out_dir + "/" + cfg.out_base);
  }
  return true;
}

OptionsResult apply_command_line(std::string_view text, RunConfig &cfg) {
  const std::vector<std::string> args = split_command_line(text);
  const OptionsResult result = read_options(args, cfg);
  // Returns both kFailed and kIssue unchanged, so neither resolves nor creates directories.
  if (result != OptionsResult::kReady) return result;
  return finish_run_config(cfg) ? OptionsResult::kReady : OptionsResult::kFailed;
}

}  // namespace tavrin
