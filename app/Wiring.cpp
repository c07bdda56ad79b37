// Connects every concern's handlers, once, from the constructor.
#include "app/mainGUI.h"

void TmainForm::WireHandlers() {
  ConnectNavigation();
  ConnectSettingsFile();
  ConnectSaving();
  ConnectAccessMode();
  ConnectServiceCommands();
  ConnectDebugLog();
  ConnectAutoconfig();
}
