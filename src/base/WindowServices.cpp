// The inert window services: what console mode and a window not yet built answer.
#include "base/SonaxisBase.h"

namespace {
main_WindowServices inertServices;
// Never null, so main_Window can dereference it without a test.
main_WindowServices *installed = &inertServices;
}  // namespace

// These bodies also serve a subclass that overrides only some of the methods.
int main_WindowServices::MessageDialogBox(const char *, int, int) { return 0; }
void main_WindowServices::UpdateGUI_Statusbar(const char *, const char *) {}
void main_WindowServices::UpdateGUI_FileInfo(const char *) {}
void main_WindowServices::ShowProjectedRuntime(const char *) {}
void main_WindowServices::UpdateGUI_entryLoops() {}
void main_WindowServices::UpdateGUI_UserDataInfo() {}
void main_WindowServices::UpdateGUI_Voices() {}
void main_WindowServices::OnButton_Stop() {}

main_WindowServices &main_Window() { return *installed; }

void main_SetWindowServices(main_WindowServices *services) {
  // Only the pointer is kept: an owner must pass nullptr before destroying its services, or
  // main_Window returns a dangling reference.
  installed = services ? services : &inertServices;
}
