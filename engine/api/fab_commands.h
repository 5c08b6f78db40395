// Commands and queries on the fab as a whole or on one tool set, called by the
// host between two simulation calls: buffer length, WIP cap, manual downtime,
// machine count, and the stop condition of the next simulation calls.
#pragma once

#include <cstdint>

namespace tavrin {

// Buffer length of tool set t, or -1 (with a message) for a bad number.
int get_buffer_size(std::int32_t toolset);
// New WIP cap of regular releases; 0, or -1 for a cap below 1.
int change_wip(std::int32_t wip);
// Takes machine m of tool set t out of service for d minutes at its next idle check.
int set_maintenance(std::int32_t toolset, std::int32_t machine, std::int32_t minutes);
// Changes the machine count of tool set t to n (1 to 50).
int machine_count(std::int32_t toolset, std::int32_t count);
// Replaces the stop condition: mode 1 lot a reaches step b, mode 2 any lot of
// process a reaches step b, mode 3 the buffer of tool set a crosses b.
int set_stop(std::int32_t mode, std::int32_t a, std::int32_t b);

}  // namespace tavrin
