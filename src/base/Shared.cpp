// The base's shared state: the debug switch, the mode flag and the shared text buffer.
#include "base/SonaxisBase.h"

int cmdline_d = 0;
int main_sonaxis_guiflag = 0;
char main_sTmp[main_sTmpSize] = "";
