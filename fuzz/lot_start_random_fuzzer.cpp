// The lot start file in its random form: the harness puts the word "random" on
// the second line, so every input exercises the lot generator. The run is kept
// short: an interarrival time of 0 starts a lot in every minute.
#include <cstdint>
#include <string>

#include "frame/engine_state.h"
#include "fuzz_support.h"
#include "input/lot_start_file.h"

namespace {

constexpr std::int32_t kTotalMinutes = 2000;

}  // namespace

TAVRIN_FUZZ_SET_UP

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  tavrin_fuzz::reset_engine_state();
  tavrin::engine().config.total_time = kTotalMinutes;
  const std::string_view text = tavrin_fuzz::as_text(data, size);
  const std::size_t title_end = std::min(text.find('\n'), text.size());
  std::string contents(text.substr(0, title_end));
  contents += "\nrandom\n";
  if (title_end < text.size()) contents += text.substr(title_end + 1);
  const std::string path = tavrin_fuzz::write_scratch_file("random.strt", contents);

  tavrin::LotStartFile file;
  file.read(path, "random.strt");
  if (tavrin::engine().life.init_error) return 0;
  // The generated list is a lot list with absolute, strictly rising start times.
  if (file.line_count() < 3 || file.lines[1] != "absolute") __builtin_trap();
  std::int32_t previous = 0;
  for (std::int32_t i = 3; i < file.line_count(); ++i) {
    if (file.classify(i) != tavrin::LineKind::kLot) __builtin_trap();
    if (i > 3 && file.values.start <= previous) __builtin_trap();
    previous = file.values.start;
  }
  return 0;
}
