// The Linux desktop start-up: what the C runtime of a Windows
// GUI program does before and after WinMain, and the command line a Linux
// user expects of a program started from a shell (platform/linux/command_line.h).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/command_line.h"
#include "platform/linux/host_choice.h"
#include "platform/win32.h"

namespace {

// Windows passes the image's base address; any address unique to this image
// serves the same purpose.
const char kModuleMarker = 0;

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

}  // namespace

int main(int argc, char** argv) {
  OpenMissingStandardDescriptors();
  if (const int status = command_line::Handle(argc, argv); status >= 0) return status;
  port::host::Use(port::desktop::ChooseHost());
  auto* instance = reinterpret_cast<HINSTANCE>(const_cast<char*>(&kModuleMarker));
  char no_arguments[] = "";
  return WinMain(instance, nullptr, no_arguments, SW_SHOWNORMAL);
}
