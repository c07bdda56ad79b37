#include "agent/AgentSettings.h"

#include <charconv>

#include "platform/ProfileFile.h"
#include "platform/ProgramFolder.h"
#include "service/ServiceNames.h"

std::string TAgentSettings::FileName() {
  return platform::JoinPath(platform::ProgramFolder(), "Oxbrin.ini");
}

TAgentSettings TAgentSettings::Load() {
  platform::TProfileFile ini(FileName());
  TAgentSettings s;
  s.ServiceName = ComposeServiceName(ini.ReadString("Service", "ServiceName", ""));
  s.DisplayName = ComposeDisplayName(ini.ReadString("Service", "ServiceDisplayName", ""));
  s.Description = TrimBlanks(ini.ReadString("Service", "ServiceDescription", ""));
  s.ServerAddr = TrimBlanks(ini.ReadString("HTTPServer", "ServerAddr", ""));
  if (s.ServerAddr.empty()) s.ServerAddr = "0.0.0.0";
  std::string port = TrimBlanks(ini.ReadString("HTTPServer", "ServerPort", ""));
  int value = 0;
  auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (ec == std::errc() && p == port.data() + port.size() && value > 0 && value <= 65535) {
    s.ServerPort = value;
  }
  s.Debuglog = ini.ReadBool("HTTPServer", "Debuglog", false);
  return s;
}
