#include "agent/AgentSettings.h"

#include <charconv>

#include "service/ServiceNames.h"
#include "settings/OxbrinSettings.h"

std::string TAgentSettings::FileName() { return SettingsFilePath(); }

TAgentSettings TAgentSettings::Load() {
  const TOxbrinSettings file = TOxbrinSettings::Load(FileName());
  TAgentSettings s;
  s.ServiceName = ComposeServiceName(file.Service.ServiceName);
  s.DisplayName = ComposeDisplayName(file.Service.ServiceDisplayName);
  s.Description = file.Service.ServiceDescription;
  s.ServerAddr = file.HTTPServer.ServerAddr;
  if (s.ServerAddr.empty()) s.ServerAddr = "0.0.0.0";
  const std::string& port = file.HTTPServer.ServerPort;
  int value = 0;
  auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  // "8080" gives 8080; "80x", "0", "70000" or an empty text leave 0, which means no HTTP server.
  if (ec == std::errc() && p == port.data() + port.size() && value > 0 && value <= 65535) {
    s.ServerPort = value;
  }
  s.Debuglog = file.HTTPServer.Debuglog;
  return s;
}
