#include "frame/engine_state.h"

// The exported minute counter.
std::int32_t sim_time = 0;  // declared extern "C" in tavrin.h

namespace tavrin {

EngineState detail::EngineInstance::state;

}  // namespace tavrin
