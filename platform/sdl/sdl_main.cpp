// The platform's start-up for the SDL host: what the C runtime of a Windows
// GUI program does before and after WinMain.
#include "platform/win32.h"

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

// Windows passes the image's base address; any address unique to this image
// serves the same purpose.
const char kModuleMarker = 0;

#if defined(__unix__) || defined(__APPLE__)
// Started with 0, 1 or 2 closed, the X connection or a file of ours would take
// that number, and any library's warning on stderr would land in it (in the
// X socket, it breaks the protocol and start-up hangs).
void OpenMissingStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}
#endif

}  // namespace

int main() {
#if defined(__unix__) || defined(__APPLE__)
  OpenMissingStandardDescriptors();
#endif
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(const_cast<char*>(&kModuleMarker));
  char command_line[] = "";
  return WinMain(instance, nullptr, command_line, SW_SHOWNORMAL);
}
