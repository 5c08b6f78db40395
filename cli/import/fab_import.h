// tavrin --import: a fab's tables to a model folder the engine runs as it is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model_files.h"

namespace tavrin::fab_import {

inline constexpr int kDefaultHorizon = 1051200;  // two years of minutes
inline constexpr std::uint64_t kDefaultSeed = 1;

struct ImportOptions {
  int horizon = kDefaultHorizon;      // lots are listed up to this minute
  std::uint64_t seed = kDefaultSeed;  // for release streams with random intervals
};

struct ImportedModel {
  std::vector<ModelFile> files;
  std::string summary;  // one line for the terminal
};

// Reads the tables of `tables` and builds the model's files. The same tables
// and options give the same files. Throws ImportError.
ImportedModel import_fab(const std::filesystem::path &tables, const ImportOptions &options);

// The runner's --import mode: imports and writes the model folder; prints the
// summary, or the error, and returns the exit status (0, or 1 on any error).
int run_import(const std::string &tables, const std::string &model_folder,
               std::optional<int> horizon, std::optional<std::uint64_t> seed);

}  // namespace tavrin::fab_import
