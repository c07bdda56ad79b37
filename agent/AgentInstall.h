// AgentInstall: "/install" and "/uninstall" of the stand-in agent.
//
// Install registers the service named by Oxbrin.ini (AgentSettings.h) with
// the service control manager, pointing at this executable (quoted path),
// started automatically, with the display name and description of the file.
// Uninstall stops the service when it runs (waiting at most 30 s) and
// removes it. Each returns 0 on success and 1 on failure, writes its outcome
// to the service log channel, and tells the console unless silent.
#pragma once

int InstallAgentService(bool silent);
int UninstallAgentService(bool silent);
