// The lot start file: a lot list (lot lines, "start_loop" and "repeat" blocks,
// relative or absolute start times) or the random form, from which a lot list is
// generated when the file is read. The lines are kept in memory and classified
// one at a time while the simulation runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin {

enum class LineKind : std::int32_t {
  kEmpty,
  kLot,
  kLoopStart,
  kRepeat,         // repeat n with n > 0
  kEndlessRepeat,  // repeat with n <= 0 or without a number
  kAbsolute,       // line 1 naming absolute start times
  kRelative,       // line 1 otherwise
  kUnknown,
};

// The eight values of a lot line.
struct LotLineValues {
  std::int32_t number = 0;  // read, not used
  std::int32_t process = 0;
  std::int32_t product = 0;
  std::int32_t attribute = 0;
  std::int32_t wafers = 0;
  std::int32_t start = 0;
  std::int32_t prio = 0;
  float flow_factor = 0.0f;
};

class LotStartFile {
 public:
  // Reads the named file (a random form is turned into a lot list). Reports
  // problems as the reader's failures say; init_error is set where they ask.
  void read(const std::string &path, const std::string &name);

  // Classifies line i, storing the values of a lot line or the n of a repeat line.
  LineKind classify(std::int32_t i);

  std::int32_t line_count() const { return static_cast<std::int32_t>(lines.size()); }

  std::vector<std::string> lines;
  LotLineValues values;       // of the last lot line classified
  std::int32_t repeat_n = 0;  // of the last repeat line classified (0 otherwise)

 private:
  bool generate_random_list();
};

// Scanning of the lot start file's numbers the way its lines are written:
// whitespace-separated integers and decimals of at most four characters.
// Each returns false (and leaves the position) when no value can be read.
bool scan_int(const char *&p, std::int32_t &value);
bool scan_float4(const char *&p, float &value);

// The eight values of a lot line; false unless all eight can be read.
bool parse_lot_line(const std::string &line, LotLineValues &values);

}  // namespace tavrin
