// The reasons given for files that cannot be used (see file_problems.h).
#include "frame/file_problems.h"

#include "platform/platform.h"

namespace tavrin {

// With no known problem the switch falls through to the empty string, so a caller can append the
// result unconditionally.
std::string unreadable_file_reason(const std::string &name) {
  switch (platform::path_problem(name)) {
    case platform::PathProblem::kNotRegularFile:
      return "\n" + name + " is not a regular file.";
    case platform::PathProblem::kNameTooLong:
      return "\nThe file name is too long.";
    case platform::PathProblem::kNone:
      break;
  }
  return "";
}

std::string unwritable_file_reason(const std::string &name) {
  // Only the name length is singled out; any other path problem gets the lock text too. Neither
  // text begins with a line end.
  if (platform::path_problem(name) == platform::PathProblem::kNameTooLong)
    return "The file name is too long.";
  return "File may be locked by another user.";
}

}  // namespace tavrin
