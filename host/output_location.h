// Where the engine reads and writes for a set of engine options, worked out on
// the host side the way the engine itself settles it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavrin::host {

// The directory of `option` (-in_dir or -out_dir): the option's own value, else
// the host's directory, else the environment variable, else the built-in default
// directory ending in `leaf`.
std::string engine_directory(const std::vector<std::string> &engine_options, const char *option,
                             const std::string &host_dir, const char *variable, const char *leaf);

// What every output file of a run begins with: the output directory and the
// base name (the last -out, its extension cut, default "tavrin"), as an absolute
// path with "." and ".." and known symbolic links resolved, so that two runs
// writing the same files give the same path.
std::filesystem::path output_stem(const std::vector<std::string> &engine_options,
                                  const std::string &host_out_dir);

}  // namespace tavrin::host
