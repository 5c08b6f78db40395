// Initialisation and reset of the engine: _Tavrin_Init builds the fab model
// from a command line and the model files, _Tavrin_UndoInit closes what it
// opened. One initialisation per load of the engine.
#pragma once

#include <cstdint>

#include "tavrin/tavrin.h"

namespace tavrin {

// 0 when the model is ready (or after -issue), -1 on any failure.
int initialise(TavrinHostWindow **window, const char *command_line, const char *in_dir,
               const char *out_dir, const std::int32_t *remote);

// Closes the console log and the trace files and releases the plug-in; 0.
int undo_initialisation();

}  // namespace tavrin
