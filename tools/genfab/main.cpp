// genfab: writes a complete model folder of a chosen size for studies and
// benchmarks. See --help.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fab_generator.h"

namespace {

// The limits and defaults are typed out here, so they must be changed together with the constants
// and FabSpec in fab_generator.h.
constexpr const char *kUsage = R"(Usage: genfab --out DIR [options]
Writes a runnable model folder: mach_dat.mset, one N.proc per process,
lot_sequence.strt and genfab.txt (the expected utilisation of every tool set).

  --out DIR          folder to write (created when missing)
  --toolsets N       tool sets, 1 to 128                      (default 20)
  --machines N       machines in all, at most 50 per tool set  (default 50)
  --processes N      processes                                 (default 2)
  --steps N          steps per process, 1 to 699               (default 100)
  --utilisation U    utilisation of the most loaded tool set   (default 0.85)
  --minutes N        lots start over this many minutes         (default 525600)
  --seed N           the same seed gives the same files        (default 1)
  --interval M       mean minutes between lot starts, replacing the rate
                     --utilisation gives (to overload a fab)    (default 0)

Example: genfab --out fab100 --toolsets 100 --machines 300 --processes 3 --steps 300
Then:    tavrin --in-dir fab100 -in_strt lot_sequence.strt -t 525600
)";

// The whole text must be a number: "12x", an empty text, a leading space or plus sign and a value
// too big for T all fail, as does a minus sign for the unsigned seed.
template <typename T>
bool read_number(std::string_view text, T &value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Returns the exit status so that main can report and leave in one statement.
int usage_error(const std::string &text) {
  std::fprintf(stderr, "genfab: %s\nTry 'genfab --help'.\n", text.c_str());
  return 2;
}

}  // namespace

// Exit status 0 means written or help shown, 1 that writing failed, 2 a bad command line. If an
// option is repeated, the last value counts.
int main(int argc, char *argv[]) {
  tavrin::genfab::FabSpec spec;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Every option but --help takes a value. This is tested before the name is looked at, hence a
    // message that covers both cases.
    if (i + 1 >= argc) return usage_error("unknown option or missing value: " + std::string(arg));
    // Whatever follows is taken as the value, even if it looks like an option.
    const std::string_view value = argv[++i];
    bool ok = true;
    if (arg == "--out")
      out = value;
    else if (arg == "--toolsets")
      ok = read_number(value, spec.toolsets);
    else if (arg == "--machines")
      ok = read_number(value, spec.machines);
    else if (arg == "--processes")
      ok = read_number(value, spec.processes);
    else if (arg == "--steps")
      ok = read_number(value, spec.steps);
    else if (arg == "--minutes")
      ok = read_number(value, spec.minutes);
    else if (arg == "--seed")
      ok = read_number(value, spec.seed);
    else if (arg == "--utilisation" || arg == "--interval") {
      // strtod needs a terminated string, which a string_view does not promise, so the value is
      // copied; `end` points into that copy.
      char *end = nullptr;
      const std::string text(value);
      (arg == "--interval" ? spec.start_interval : spec.utilisation) =
          std::strtod(text.c_str(), &end);
      // An empty text has to be tested separately, as `end` would then already be at the
      // terminator. Ranges are left to check_spec.
      ok = !text.empty() && *end == '\0';
    } else {
      return usage_error("unknown option " + std::string(arg));
    }
    if (!ok) return usage_error("bad value \"" + std::string(value) + "\" for " + std::string(arg));
  }
  // Also catches an empty value given to --out.
  if (out.empty()) return usage_error("--out DIR is required");
  // Checked here first so that a bad spec ends as a usage message; generate_fab would throw for
  // it.
  if (const auto problem = tavrin::genfab::check_spec(spec); !problem.empty())
    return usage_error(problem);

  const auto fab = tavrin::genfab::generate_fab(spec);
  std::string error;
  if (!tavrin::genfab::write_fab(fab, out, error)) {
    std::fprintf(stderr, "genfab: %s\n", error.c_str());
    return 1;
  }
  // The share can exceed 100 % when --interval sets a rate above what the fab can take.
  std::printf(
      "Wrote %s: %d lots, one every %.1f minutes; tool set %d is the most loaded (%.0f %%).\n"
      "Run it with: tavrin --in-dir %s %s\n",
      out.c_str(), fab.lots, fab.minutes_between_lots, fab.busiest_toolset,
      100.0 * fab.utilisation[static_cast<std::size_t>(fab.busiest_toolset)], out.c_str(),
      fab.command_line.c_str());
  return 0;
}
