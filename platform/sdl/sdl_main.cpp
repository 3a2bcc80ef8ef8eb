// The platform's start-up for the SDL host: what the C runtime of a Windows
// GUI program does before and after WinMain.
#include "platform/win32.h"

namespace {

// Windows passes the image's base address; any address unique to this image
// serves the same purpose.
const char kModuleMarker = 0;

}  // namespace

int main() {
  auto* instance = reinterpret_cast<HINSTANCE>(const_cast<char*>(&kModuleMarker));
  char command_line[] = "";
  return WinMain(instance, nullptr, command_line, SW_SHOWNORMAL);
}
