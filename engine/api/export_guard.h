// The one rule of every export: no exception crosses the boundary to the host.
#pragma once

namespace tavrin {

// Runs an export's work; an exception (in practice only running out of memory)
// answers -1 like any other failure.
template <typename Work>
int guarded(Work &&work) noexcept {
  try {
    return work();
  } catch (...) {
    return -1;
  }
}

}  // namespace tavrin
