// The look-up shortcut of run_sheet_step(), inline for the callers that ask
// for a step of nearly every lot: the shortcut holds the lot's process in
// nearly every look-up, and only a miss goes to the process index.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/engine_state.h"
#include "shared/tavrin_records.h"

namespace tavrin {

// The loaded run sheets as shortcut_run_sheet() checks them, taken once for a
// walk over many lots: nothing in a walk that routes lots loads a run sheet,
// so the table's start and size need not be read again for each lot.
struct RunSheetShortcut {
  const RunSheet *sheets;
  std::size_t bytes;  // the table's size in bytes

  // The loaded run sheet of `process` when the shortcut holds it, else nullptr
  // (the process may still be loaded: run_sheet_step() then looks it up).
  const RunSheet *find(std::int32_t process) const {
    const std::size_t cached =
        engine().model.run_sheet_cache.entry[static_cast<std::uint32_t>(process) %
                                             RunSheetCache::kSize];
    // A loaded sheet carries the number it was indexed under, so a cached entry
    // whose sheet has this process number was cached for it.
    // The entry's place checked in bytes: the table's size in entries would
    // take a division by the record's size. (An entry comes from the process
    // index, below 2^31, so the product cannot overflow.)
    const std::size_t offset = cached * sizeof(RunSheet);
    if (cached == 0 || offset >= bytes) return nullptr;
    const RunSheet *const sheet = sheets + cached;
    return sheet->process == process ? sheet : nullptr;
  }
};

inline RunSheetShortcut run_sheet_shortcut() {
  const RunSheetTable &run_sheets = engine().model.run_sheets;
  return {run_sheets.data(),
          static_cast<std::size_t>(
              reinterpret_cast<const char *>(run_sheets.data() + run_sheets.size()) -
              reinterpret_cast<const char *>(run_sheets.data()))};
}

// The loaded run sheet of `process` when the shortcut holds it, else nullptr.
inline const RunSheet *shortcut_run_sheet(std::int32_t process) {
  return run_sheet_shortcut().find(process);
}

// Step `step` of the sheet; a step whose tool set code is -1 beyond its end
// marker (a negative step, as unsigned, lies beyond the last slot).
inline RunSheetStep step_of_sheet(const RunSheet &sheet, std::int32_t step) {
  const auto index = static_cast<std::uint32_t>(step);
  if (index >= kMaxRunSheetSteps || step > sheet.step_count) return RunSheetStep{-1, 0, 0};
  return sheet.steps[index];
}

}  // namespace tavrin
