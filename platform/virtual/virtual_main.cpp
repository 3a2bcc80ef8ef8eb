// The platform's start-up for the virtual host: what the C runtime of a
// Windows GUI program does before WinMain, called by a test when it wants the
// program to run.
#include <string>

#include "platform/virtual/virtual_desktop.h"
#include "platform/win32.h"

namespace virtual_desktop {

HINSTANCE ProgramInstance() {
  static int module;  // any distinct address will do for the instance handle
  return reinterpret_cast<HINSTANCE>(&module);
}

int RunProgram(int show_command) {
  std::string command_line;
  return WinMain(ProgramInstance(), nullptr, command_line.data(), show_command);
}

}  // namespace virtual_desktop
