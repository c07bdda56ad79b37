// oxbrin-sc: list, query, start, stop, show the configuration of, create and delete
// services of this system's service control manager (OXBRIN_SCM_DIR).
#include <iostream>

#include "tools/oxbrin-sc/ScCommands.h"

int main(int argc, char** argv) {
  return RunScCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
