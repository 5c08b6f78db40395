// The reasons the engine gives when a file cannot be used, shared by the model
// file readers and the output writers so that each problem reads the same.
#pragma once

#include <string>

namespace tavrin {

// Why a model file cannot be read, as a line that follows the reader's own
// "could not open" text ("\n" + name + " is not a regular file."), or empty
// when nothing better than that text is known.
std::string unreadable_file_reason(const std::string &name);

// Why an output file cannot be created: its name is too long, or else the
// usual guess that another program holds it.
std::string unwritable_file_reason(const std::string &name);

}  // namespace tavrin
