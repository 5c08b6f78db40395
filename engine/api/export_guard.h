// The one rule of every export: no exception crosses the boundary to the host.
#pragma once

#include <utility>

namespace tavrin {

// Runs an export's work; an exception (in practice only running out of memory)
// is answered by on_failure(), which must not throw.
template <typename Work, typename Failure>
int guarded(Work &&work, Failure &&on_failure) noexcept {
  try {
    return work();
  } catch (...) {
    return on_failure();
  }
}

// Runs an export's work; an exception answers -1 like any other failure.
template <typename Work>
int guarded(Work &&work) noexcept {
  return guarded(std::forward<Work>(work), [] { return -1; });
}

}  // namespace tavrin
