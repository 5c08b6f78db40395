// Usage percentages of a tool set's machines as the host's monitor queries
// answer them, from the busy minutes the machines count.
#pragma once

#include <cstdint>

namespace tavrin {

class MachineGroup;

// Usage of the tool set's last machine in service over the measurement period
// (-use minute to the end of the run); 0 while that period or the tool set is
// empty.
int last_machine_usage(const MachineGroup &group);

// Mean usage of the machines in service over the current interval (since the
// current simulation call began); 0 while the interval or the tool set is empty.
int mean_recent_usage(const MachineGroup &group);

// Usage of one machine in service over the current interval; 0 while the
// interval is empty. The caller has checked the machine number.
int recent_machine_usage(const MachineGroup &group, std::int32_t machine);

}  // namespace tavrin
