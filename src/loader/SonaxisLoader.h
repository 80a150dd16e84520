// SonaxisLoader: the shell's side of the engine. Copies the schedule graph into the engine,
// sets the loop count, and composes the progress and projected run-time texts that the
// console and the window show.
#pragma once

// ---- Engine loading -----------------------------------------------------------------------

// Copies the schedule graph into the engine, replacing its voices.
void main_LoadBinauralBeatSoundEngine();

// ---- Loop count ---------------------------------------------------------------------------

// Sets the number of passes (0: forever), keeping the current pass's number where it can.
void main_SetLoops(unsigned loops);

// ---- Progress texts -----------------------------------------------------------------------

// Composes "Progress: ... (Loop: n/m)" from the engine's position into main_sTmp.
void main_FormatProgressString();
// Composes "Projected Runtime: ..." into main_sTmp and shows it when there is a window.
void main_UpdateGUI_ProjectedRuntime();
