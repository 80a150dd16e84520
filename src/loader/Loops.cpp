// The loop count: how many passes of the schedule play (0 plays forever).
#include "loader/SonaxisLoader.h"

#include "base/SonaxisBase.h"

#include "engine/BinauralBeat.h"

#include <cstdint>

void main_SetLoops(unsigned loops) {
  if (loops == 0) {
    BB_LoopCount.store(0);
  } else {
    // Passes already completed (also counted in forever mode, where the count runs below 0).
    const unsigned done = unsigned(int64_t(BB_Loops.load()) - int64_t(BB_LoopCount.load()));
    // A new count above what was played keeps the current pass's number; one at or below it
    // makes the current pass the last.
    BB_LoopCount.store(loops > done ? int(loops - done) : 1);
  }
  BB_Loops.store(int(loops));
  main_Window().UpdateGUI_entryLoops();
  main_UpdateGUI_ProjectedRuntime();
}
