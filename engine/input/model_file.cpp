// Opening the model files (see model_file.h).
#include "input/model_file.h"

#include "frame/file_problems.h"
#include "platform/platform.h"

namespace tavrin {

bool open_model_file(std::ifstream &in, const std::string &name, std::string &why) {
  why.clear();
  // Only a path known not to be a regular file is refused unopened; for the rest the result of
  // open decides.
  if (platform::path_problem(name) != platform::PathProblem::kNotRegularFile) {
    in.open(name);
    if (in.is_open()) return true;
  }
  why = unreadable_file_reason(name);
  return false;
}

}  // namespace tavrin
