// The application shell's opening of the sound output: the result text goes to the window's
// status bar, or in console mode to the debug log.
#include "audio/SonaxisAudio.h"
#include "base/SonaxisBase.h"
#include "engine/BinauralBeat.h"

int main_playAudio_SoundInit() {
  const int result = playAudio_SoundInit(main_sTmp);
  if (main_sonaxis_guiflag == 1)
    main_Window().UpdateGUI_Statusbar(main_sTmp, "");
  else
    MAIN_DBG(main_sTmp);
  return result;
}
