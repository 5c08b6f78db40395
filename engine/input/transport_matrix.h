// The transport matrix ("mach_dat.fto"): minutes from each tool set to each
// other, read once during initialisation when a tool set's own transport time
// is negative. Problems never stop initialisation: missing values become 5.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace tavrin {

inline constexpr std::int32_t kDefaultTransportMinutes = 5;

using TransportMatrix = std::vector<std::vector<std::int32_t>>;

// Reads an n x n matrix from `in` (null: the file could not be opened, for the
// reason line `why`) for the tool set `asking` whose negative transport time
// caused the read. `name` and `toolset_file` name the files in the console lines.
TransportMatrix read_transport_matrix(std::istream *in, std::int32_t n, std::int32_t asking,
                                      const std::string &name, const std::string &toolset_file,
                                      const std::string &why = "");

// Minutes a lot travels when it leaves tool set `from` (own transport time
// `unl_d`) toward the run sheet step coded `next_code`: unl_d when it is 0 or
// more; otherwise 5 toward a marker step, else the matrix entry. A code the
// matrix does not hold (no such tool set) also travels 5 minutes.
std::int32_t transport_minutes(std::int32_t unl_d, std::int32_t from, std::int32_t next_code);

// Reads the matrix into transport_matrix when the first tool set with a negative
// transport time asks for it; does nothing when none does.
void read_transport_matrix_if_needed();

}  // namespace tavrin
