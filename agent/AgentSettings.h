// AgentSettings: what the stand-in agent takes from Oxbrin.ini beside its
// own executable (platform::ProgramFolder()), read through the settings
// record (settings/OxbrinSettings.h).
//
// The service's key and display names follow ServiceNames.h; the
// description is taken as it stands (trimmed). The HTTP switch listens on
// HTTPServer/ServerAddr (empty means 0.0.0.0, all interfaces) and
// HTTPServer/ServerPort; a port that is not a whole number 1..65535 means
// no HTTP server. Reading never raises: a missing file gives the defaults.
#pragma once

#include <string>

struct TAgentSettings {
  std::string ServiceName;
  std::string DisplayName;
  std::string Description;
  std::string ServerAddr;
  int ServerPort = 0;  // 0: none configured
  bool Debuglog = false;

  static TAgentSettings Load();
  static std::string FileName();
};
