// Opening a model file for reading. Every reader opens its file here, so that
// only regular files are read: a device such as /dev/zero never ends and a
// directory reads as nothing.
#pragma once

#include <fstream>
#include <string>

namespace tavrin {

// Opens `name` into `in`; false when it cannot be read. `why` then holds the
// reason line of unreadable_file_reason (possibly empty) for the reader's own
// "could not open" text.
bool open_model_file(std::ifstream &in, const std::string &name, std::string &why);

}  // namespace tavrin
