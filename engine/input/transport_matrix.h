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

// Reads an n x n matrix from `in` (null: the file could not be opened) for the
// tool set `asking` whose negative transport time caused the read. `name` and
// `toolset_file` name the files in the console lines.
TransportMatrix read_transport_matrix(std::istream *in, std::int32_t n, std::int32_t asking,
                                      const std::string &name, const std::string &toolset_file);

// Reads the matrix into transport_matrix when the first tool set with a negative
// transport time asks for it; does nothing when none does.
void read_transport_matrix_if_needed();

}  // namespace tavrin
