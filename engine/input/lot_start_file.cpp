// Reading and classifying the lot start file, and generating the lot list of
// its random form.
#include "input/lot_start_file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/random.h"
#include "frame/engine_state.h"
#include "frame/numeric.h"
#include "frame/reporting.h"
#include "input/model_file.h"

namespace tavrin {

namespace {

// The space characters of the C locale, whatever locale the host set, so a
// lot file reads the same everywhere; tested without a library call for
// every character.
bool is_space(char c) {
  // The cast to unsigned turns the test into one comparison for tab to carriage return: characters
  // below tab wrap to large values. The terminating zero becomes 247, so it is no space.
  return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

// Needs no length, because the terminating zero of the string is not a space and stops the loop.
void skip_space(const char *&p) {
  while (is_space(*p)) ++p;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// An empty line counts as blank too, since the test holds for no characters at all.
bool blank_line(const std::string &line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return is_space(c); });
}

// Uniform value of lo .. hi; no draw when the range holds one value.
std::int32_t draw_in_range(RandomStream &stream, std::int32_t lo, std::int32_t hi) {
  if (lo == hi) return lo;
  return lo + stream.uniform();
}

// One parameter line of the random form, with its fields in the order they stand on the line. The
// min and max pairs may arrive reversed and are put in order before use.
struct RandomLotStream {
  std::int32_t process = 0, product = 0, att_min = 0, att_max = 0;
  float flow_factor = 0.0f;
  std::int32_t waf_min = 0, waf_max = 0, prio_min = 0, prio_max = 0, interarrival = 0;
};

// A lot drawn but not yet written. It carries no number, because numbers follow the start order,
// known only once the lots of all parameter lines are merged.
struct GeneratedLot {
  std::int32_t process, product, attribute, wafers, start, prio;
  float flow_factor;
};

bool parse_random_line(const std::string &line, RandomLotStream &s) {
  const char *p = line.c_str();
  return scan_int(p, s.process) && scan_int(p, s.product) && scan_int(p, s.att_min) &&
         scan_int(p, s.att_max) && scan_float4(p, s.flow_factor) && scan_int(p, s.waf_min) &&
         scan_int(p, s.waf_max) && scan_int(p, s.prio_min) && scan_int(p, s.prio_max) &&
         scan_int(p, s.interarrival);
}

}  // namespace

// Moves p and sets value only on success, so a failed scan leaves both as they were. Numbers out
// of range stop at the ends of the range instead of failing.
bool scan_int(const char *&p, std::int32_t &value) {
  const char *q = p;
  skip_space(q);
  bool negative = false;
  if (*q == '+' || *q == '-') negative = (*q++ == '-');
  if (!is_digit(*q)) return false;
  // Held just above the range once past it, so that no digit needs a check
  // before it is added.
  long long magnitude = 0;
  // The cap of 2147483648 is one above the largest positive value, so -2147483648 still comes out
  // exact while +2147483648 is clamped to 2147483647.
  for (unsigned d; (d = static_cast<unsigned char>(*q) - '0') < 10; ++q)
    magnitude = std::min<long long>(magnitude * 10 + d, std::int64_t{INT32_MAX} + 1);
  const long long signed_value = negative ? -magnitude : magnitude;
  value = static_cast<std::int32_t>(std::clamp<long long>(signed_value, INT32_MIN, INT32_MAX));
  p = q;
  return true;
}

// Takes at most four characters after the white space, and the next scan goes on right behind
// them: "1.234" gives 1.23 and leaves "4" to be read as the next value.
bool scan_float4(const char *&p, float &value) {
  const char *q = p;
  skip_space(q);
  constexpr int kWidth = 4;
  char field[kWidth + 1] = {};
  int n = 0;
  int digits = 0;
  if (n < kWidth && (q[n] == '+' || q[n] == '-')) ++n;
  while (n < kWidth && is_digit(q[n])) ++n, ++digits;
  if (n < kWidth && q[n] == '.') {
    ++n;
    while (n < kWidth && is_digit(q[n])) ++n, ++digits;
  }
  if (digits == 0) return false;
  // An exponent counts only when it is complete within the field.
  if (n < kWidth && (q[n] == 'e' || q[n] == 'E')) {
    // With "1.5e3" the field ends after the "e", so the value is 1.5 and p stops at "e3"; "12e3"
    // fits whole and gives 12000.
    int m = n + 1;
    if (m < kWidth && (q[m] == '+' || q[m] == '-')) ++m;
    if (m < kWidth && is_digit(q[m])) {
      while (m < kWidth && is_digit(q[m])) ++m;
      n = m;
    }
  }
  std::copy(q, q + n, field);
  value = std::strtof(field, nullptr);
  p = q + n;
  return true;
}

// Stops at the first value that fails, by which time v may be partly filled. Text after the eighth
// value is ignored.
bool parse_lot_line(const std::string &line, LotLineValues &v) {
  const char *p = line.c_str();
  return scan_int(p, v.number) && scan_int(p, v.process) && scan_int(p, v.product) &&
         scan_int(p, v.attribute) && scan_int(p, v.wafers) && scan_int(p, v.start) &&
         scan_int(p, v.prio) && scan_float4(p, v.flow_factor);
}

void LotStartFile::read(const std::string &path, const std::string &name) {
  lines.clear();
  std::ifstream in;
  if (std::string why; !open_model_file(in, path, why)) {
    const std::string text = "Error: Could not open input file " + name + why;
    log_line(text);
    if (engine().host.remote_mode) {
      send_status(text);
      log_line(text);
      engine().life.init_error = true;
    } else {
      report_problem(text, kTitleEngineError, Icon::kNone);
    }
    return;
  }
  // A list for years holds tens of thousands of lines: sized once, the array of
  // lines is not reallocated while growing, whose released blocks would make
  // the C library keep that much more memory for the rest of the run.
  const auto newlines =
      std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
  in.clear();
  // Counting used up the input, so without this rewind the loop below would find no lines.
  in.seekg(0);
  // The extra one is for a last line without a line end.
  lines.reserve(static_cast<std::size_t>(newlines) + 1);
  std::string line;
  while (std::getline(in, line)) {
    // Lines written on another platform keep no carriage return.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  // The match is exact, so a trailing space prevents it. On success the second line becomes
  // "absolute", and the generated lots are then classified like a list read from disk.
  if (lines.size() > 1 && lines[1] == "random") generate_random_list();
  for (std::int32_t i = 0; i < line_count(); ++i) classify(i);
}

// Draws lots for each parameter line from the fourth line to the first blank one, merges them by
// start time and replaces lines with an absolute list. On a bad line it returns false with lines
// unchanged.
bool LotStartFile::generate_random_list() {
  std::vector<GeneratedLot> lots;
  // Unsigned, so that s + 1 and s + 2 wrap instead of overflowing.
  const std::uint32_t s = static_cast<std::uint32_t>(engine().config.seed);
  for (std::size_t i = 3; i < lines.size() && !blank_line(lines[i]); ++i) {
    RandomLotStream p;
    if (!parse_random_line(lines[i], p)) {
      const std::string text =
          "Line " + std::to_string(i) + " of *.strt is empty or not correct!\n" +
          "Contents: proc prod att_min att_max flowf waf_min waf_max prio_mi prio_ma intarr\n" +
          "Please correct *.strt .\nTavrin terminates!";
      log_line(text);
      if (engine().host.remote_mode)
        send_status(text);
      else
        report_problem(text, kTitleEngineError, Icon::kError);
      log_line("Could not create random lot sequence!");
      engine().life.init_error = true;
      return false;
    }
    if (p.att_min > p.att_max) std::swap(p.att_min, p.att_max);
    if (p.waf_min > p.waf_max) std::swap(p.waf_min, p.waf_max);
    if (p.prio_min > p.prio_max) std::swap(p.prio_min, p.prio_max);
    const auto span = [](std::int32_t lo, std::int32_t hi) {
      // The number of values in the range, 16 for 10 to 25. Working in double avoids integer
      // overflow for very wide ranges, which stop at 2147483647.
      return truncate_to_int32(static_cast<double>(hi) - lo + 1.0);
    };
    RandomStream attribute_rng(s, span(p.att_min, p.att_max));
    RandomStream wafer_rng(s + 1, span(p.waf_min, p.waf_max));
    RandomStream prio_rng(s + 2, span(p.prio_min, p.prio_max));
    RandomStream interarrival_rng(s, 0);
    const double mean = p.interarrival;
    // Exponential gap with the given mean: a unit draw of 0.5 and a mean of 60 give -41.6,
    // truncated to -41, so the first lot starts at 4 + 41 = 45. The 64-bit type lets even the
    // lowest 32-bit value be negated.
    std::int64_t t = 4 - static_cast<std::int64_t>(
                             truncate_to_int32(std::log(positive_unit(interarrival_rng)) * mean));
    while (t < engine().config.total_time) {
      GeneratedLot lot{p.process, p.product, 0, 0, static_cast<std::int32_t>(t), 0, p.flow_factor};
      lot.attribute = draw_in_range(attribute_rng, p.att_min, p.att_max);
      lot.wafers = draw_in_range(wafer_rng, p.waf_min, p.waf_max);
      lot.prio = draw_in_range(prio_rng, p.prio_min, p.prio_max);
      lots.push_back(lot);
      std::int64_t d = -static_cast<std::int64_t>(
          truncate_to_int32(std::log(positive_unit(interarrival_rng)) * mean));
      // A short gap can truncate to 0; at least one minute keeps t rising, so the loop ends.
      if (d < 1) d = 1;
      t += d;
    }
  }

  // Ordered by start time through a binary heap.
  const auto later = [](const GeneratedLot &a, const GeneratedLot &b) { return a.start > b.start; };
  // The reversed comparison puts the earliest start on top. Lots with equal starts come out in
  // heap order, not necessarily in the order they were drawn.
  std::make_heap(lots.begin(), lots.end(), later);
  std::vector<std::string> rebuilt;
  rebuilt.reserve(lots.size() + 3);
  rebuilt.push_back(lines.empty() ? std::string() : lines[0]);
  rebuilt.push_back("absolute");
  rebuilt.push_back("number:\tproc:\tprod:\tattr:\twafers:\tstart:\tprio:\tflowf:");
  std::int64_t previous_start = 0;
  std::int32_t number = 0;
  for (auto end = lots.end(); end != lots.begin(); --end) {
    // Moves the earliest remaining lot to end - 1 and keeps the rest a heap, which is why end
    // shrinks by one each round.
    std::pop_heap(lots.begin(), end, later);
    const GeneratedLot &lot = *(end - 1);
    std::int64_t start = lot.start;
    // Written start times rise strictly.
    if (number > 0 && start <= previous_start) start = previous_start + 1;
    // Keeps the shifted start, so ties push later lots on: 45, 45, 46 are written as 45, 46, 47.
    previous_start = start;
    std::ostringstream out;
    // The columns must stay in the order parse_lot_line reads, because these lines are parsed
    // again as text.
    out << ++number << '\t' << lot.process << '\t' << lot.product << '\t' << lot.attribute << '\t'
        << lot.wafers << '\t' << start << '\t' << lot.prio << '\t' << lot.flow_factor;
    rebuilt.push_back(out.str());
  }
  lines.swap(rebuilt);
  if (!engine().config.no_out)
    for (const std::string &line : lines) log_line(line);
  return true;
}

// The order of the tests decides: a line that begins with eight readable values is a lot even if a
// keyword follows. values changes only for a lot line, while repeat_n is reset on every call.
LineKind LotStartFile::classify(std::int32_t i) {
  repeat_n = 0;
  if (i < 0 || i >= line_count()) return LineKind::kEmpty;
  const std::string &line = lines[static_cast<std::size_t>(i)];
  if (blank_line(line)) return LineKind::kEmpty;
  LotLineValues read_values;
  if (parse_lot_line(line, read_values)) {
    values = read_values;
    return LineKind::kLot;
  }
  if (line.find("start_loop") != std::string::npos) return LineKind::kLoopStart;
  const std::size_t repeat = line.find("repeat");
  if (repeat != std::string::npos) {
    // Skips the six letters of "repeat". "repeat 5" gives kRepeat with repeat_n 5; a missing, zero
    // or negative count gives kEndlessRepeat with 0.
    const char *p = line.c_str() + repeat + 6;
    std::int32_t n = 0;
    if (!scan_int(p, n)) n = 0;
    repeat_n = n > 0 ? n : 0;
    return n > 0 ? LineKind::kRepeat : LineKind::kEndlessRepeat;
  }
  // Only the second line sets the time mode, and any wording there without "absolute" that passed
  // the tests above means relative.
  if (i == 1)
    return line.find("absolute") != std::string::npos ? LineKind::kAbsolute : LineKind::kRelative;
  return LineKind::kUnknown;
}

}  // namespace tavrin
