// ProgramFolder: where the program's files live.
//
// Every path "beside the executable" (Oxbrin.ini, the classic agent's files,
// Logs, LocalStorage, the agent program) is built from ProgramFolder(). It is
// the folder of the running executable, unless the environment variable
// OXBRIN_PROGRAM_DIR names another folder or a test called
// SetProgramFolder(). Thread-safe.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Full path of the running executable ("/opt/oxbrin/OxbrinGUI").
std::string ExecutablePath();
// The program's arguments after its name, in UTF-8 as all text here. On
// Windows they come from the wide command line: main's argv holds them in
// the ANSI code page, with "?" for every character it lacks.
std::vector<std::string> CommandLineArguments(int argc, char** argv);
// The executable's file name without folder and extension ("OxbrinGUI").
std::string ExecutableBaseName();
// The program folder, without a trailing separator.
std::string ProgramFolder();
// Overrides the program folder for this process; an empty text restores the
// default (environment variable, then the executable's folder).
void SetProgramFolder(const std::string& folder);
// Joins a folder and a name with one separator ("dir" + "x" -> "dir/x").
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace platform
