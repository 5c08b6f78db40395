// Settings of one run, from the command line passed to the engine.
#pragma once

#include <cstdint>
#include <string>

namespace tavrin {

// Works as "all" because readers treat any number not below the tool set count that way, which
// holds for counts up to 1000.
inline constexpr int kAllToolsets = 1000;
inline constexpr std::size_t kMaxFileNameLength = 150;

// initialise() assigns a fresh RunConfig before applying the options, so the initialisers here are
// the defaults and a new field needs one too.
struct RunConfig {
  bool debug_on = false;
  std::int32_t debug_toolset = kAllToolsets;
  bool trace_on = false;
  std::int32_t trace_toolset = kAllToolsets;
  std::int32_t total_time = 200000;
  std::int32_t wip_limit = 100000;
  // Must be below the tool set count, or initialisation fails; an empty model is exempt from this
  // check.
  std::int32_t buffer_limit_toolset = 0;
  std::int32_t buffer_limit_lots = 100000;
  // Replaced by the clock time right after the reset to defaults, before options are applied.
  std::int32_t seed = 0;
  float class_flow_factor[3] = {6.0f, 2.5f, 4.0f};
  std::int32_t sptf_wait = 720;
  std::int32_t batch_wait = 720;
  // A value of 100 or more calls for the plug-in whatever the tool set rows say.
  std::int32_t dispatch_rule_all = 0;
  bool wafer_yield_on = false;
  std::int32_t wafer_yield = 100;
  bool lot_yield_on = false;
  std::int32_t lot_yield = 100;
  bool rand_dur_on = false;
  std::int32_t rand_dur_percent = 0;
  bool exp_dur_on = false;
  bool rand_unl_on = false;
  std::int32_t rand_unl = 0;
  double ga_mtbf = 1.0;
  double ga_mttr = 1.0;
  std::int32_t use_start = 0;
  bool operators_on = false;
  bool cost_on = false;
  bool p1_mode = false;
  bool no_mttr = false;
  bool no_maint = false;
  bool no_delay = false;
  bool no_setup = false;
  bool no_trans = false;
  bool no_out = false;
  bool cont_out = false;

  std::string strt_file = "singlelot";
  std::string mset_file = "mach_dat.mset";
  std::string fto_file = "mach_dat.fto";
  std::string operators_file = "operators.in";
  std::string cost_file = "mach_dat.cost";
  // The names below are separate strings that repeat this default, so changing the base alone does
  // not change them.
  std::string out_base = "tavrin";

  // Output file names, formed from out_base.
  std::string out_file = "tavrin.out";
  std::string opo_file = "tavrin.opo";
  std::string scp_file = "tavrin.scp";
  std::string exo_file = "tavrin.exo";
  std::string prod_file = "tavrin.prod";
  std::string use_file = "tavrin.use";
  std::string log_file = "tavrin.log";
  std::string wip_file = "tavrin.wip";
  std::string buf_file = "tavrin.buf";
  std::string tra_file = "tavrin.tra";
  std::string occ_file = "tavrin.occ";

  std::string in_dir;
  std::string out_dir;

  // Compares with the default of strt_file, so the two literals must stay equal; giving
  // "singlelot" explicitly counts as not given.
  bool lot_start_file_given() const { return strt_file != "singlelot"; }
};

}  // namespace tavrin
