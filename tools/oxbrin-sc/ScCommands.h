// The commands of oxbrin-sc. Each writes its answer to out, a failure's
// message to err, and returns the process's exit code: 0 on success, 1 when
// the operation failed, 2 for a command line it does not understand.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

int RunScCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
