// The end of a run as the host sees it: the family of output files written by
// the final output call, and the walk over the lots delivered during the last
// simulation call.
#pragma once

#include <cstdint>

namespace tavrin {

// Writes every end-of-run file again (files opened for appending receive their
// lines again). Returns 0 when everything of the run reached its file; -1 when
// ".out" cannot be opened for the lot lines in remote mode (at once; message-box
// mode ends the host process instead), and -1 after writing the others when any
// end-of-run file could not be opened or written completely, or when a file
// written during the run or the console log lost lines.
int get_final_output();

// Hands out the text of delivered lot `index` (3025) with a count notice (3024);
// returns the number of delivered lots, or 0 with "No lots delivered".
int get_output(std::int32_t index);

}  // namespace tavrin
