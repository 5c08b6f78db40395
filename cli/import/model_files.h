// The texts of the model files (tool set file, run sheets, transport matrix)
// and writing a whole model folder so that it is complete or not there at all.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "model.h"

namespace tavrin::fab_import {

using ModelFile = std::pair<std::string, std::string>;  // file name, text

std::string toolset_file_text(const std::vector<ModelToolset> &toolsets);
std::string run_sheet_text(const ModelRunSheet &sheet);
std::string transport_file_text(const std::vector<std::vector<int>> &minutes);

// Writes the files into a new folder beside `folder` and then puts it in the
// place of `folder`: a failure leaves `folder` as it was. An existing `folder`
// is replaced only when it is empty or an earlier import (it holds import.txt).
// Throws ImportError.
void write_model_folder(const std::filesystem::path &folder, const std::vector<ModelFile> &files);

}  // namespace tavrin::fab_import
