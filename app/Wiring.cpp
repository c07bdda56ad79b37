// Connects the handlers of the window and page 0, once, from the constructor;
// the later pages connect theirs when made.
#include "app/mainGUI.h"

void TmainForm::WireHandlers() {
  ConnectNavigation();
  ConnectSaving();
  ConnectAccessMode();
  ConnectServiceCommands();
  ConnectDebugLog();
  ConnectAutoconfig();
}
