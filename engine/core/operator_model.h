// Operator demand: the operator codes of the tool sets, the operator minutes
// booked while the simulation runs, and the working time of one operator.
// Operators are counted, never scheduled: they do not delay any work.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "input/toolset_setup.h"

namespace tavrin {

inline constexpr double kWeeksPerYear = 52.15;
inline constexpr double kMinutesPerYear = 525600.0;

// The largest operator code: group 99, kind 2, 999.
inline constexpr std::int32_t kMaxOperatorCode = 992999;

struct OperatorModel {
  std::map<std::int32_t, std::int64_t> operator_demand;  // group (-1: none) -> booked minutes
  std::int32_t extra_minutes = 0;                        // added to every booking
  double hours_per_week = 40.0;                          // working hours of one operator
  double loss_percent = 4.0;                             // percent of each working hour lost
  double vacation_weeks = 5.0;                           // weeks per year away from work

  // Working minutes of one operator during `period` simulated minutes.
  double working_minutes(double period) const {
    return period / kMinutesPerYear * (kWeeksPerYear - vacation_weeks) *
           (60.0 - loss_percent * 0.6) * hours_per_week;
  }
};

// Operator minutes of a piece of work under an operator code GGKMMM with base
// time `base_time`: MMM fixed minutes (kind 1) or MMM percent of the base time
// (kind 2); 0 when MMM is 0. Nothing for an invalid code.
std::optional<std::int32_t> operator_code_minutes(std::int32_t code, std::int32_t base_time);

// Operator group of a code: GG, or -1 for group 0 and codes out of range.
std::int32_t operator_code_group(std::int32_t code);

// Checks and decodes the operator codes of one side of tool set t (invalid codes
// are reported and need no operator).
void setup_operator_block(OperatorBlock &block, std::int32_t t);

// Books the operator minutes of one piece of work (activity k of the block) when
// the entry requires an operator; base_time is the actual duration, transport
// time or unload time the activity is measured with. Bookings of the machine
// side also count a cost event for the lot when cost counting is on.
void book_operator_work(const OperatorBlock &block, int activity, std::int32_t base_time,
                        std::int32_t lot);

}  // namespace tavrin
