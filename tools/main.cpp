// vantor.exe: the host tool of Vantor.dll. It links the DLL through its import
// library and uses nothing but the exported interface.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tools/commands.h"

int main(int argc, char** argv) {
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    const int code = vantor::tool::Dispatch("vantor", vantor::tool::ToolCommands(), args);
    std::cout.flush();
    return code;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "vantor: internal error: " << e.what() << "\n";
  } catch (...) {
    std::cout.flush();
    std::cerr << "vantor: internal error\n";
  }
  return vantor::tool::kExitFailed;
}
