// AgentService: the stand-in agent running as the service.
//
// Reports start pending, starts the HTTP switch (DebugLogServer.h) when
// Oxbrin.ini names a port, reports running and accepts stop; on the stop
// control it reports stop pending, ends the switch and reports stopped. A
// port that cannot be bound ends the start: stopped with a service-specific
// exit code. Returns the process's exit code.
#pragma once

#include <string>
#include <vector>

int RunAgentService(const std::string& name, const std::vector<std::string>& args);
