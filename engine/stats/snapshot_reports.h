// The three snapshot reports a host may ask for between two simulation calls:
// every lot in the fab (".lstat", read back by the host's load data window, so
// its layout is fixed line by line), the lots of one product (".pstat") and the
// state of every tool set (".fstat"). Each file is named after the current minute.
#pragma once

#include <cstdint>
#include <string>

namespace tavrin {

// Name of the report file with the given extension at the current minute,
// e.g. "out/tavrin_1440.lstat".
std::string snapshot_file_name(const char *extension);

// Each returns 0 when written, -1 when the file cannot be opened or did not
// reach the disk completely (and, for the product report, when no lot of that
// product is in the table).
int print_lot_stat();
int print_product_stat(std::int32_t product);
int print_fab_stat();

}  // namespace tavrin
