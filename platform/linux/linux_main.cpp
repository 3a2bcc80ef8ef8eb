// The Linux desktop start-up: what the C runtime of a Windows
// GUI program does before and after WinMain, and the command line a Linux
// user expects of a program started from a shell.
#include <cstdio>
#include <cstring>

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

constexpr const char* kUsage =
    "Usage: skivora [--help] [--version]\n"
    "Opens a window with a 394 x 375 client area; hold the left mouse button down\n"
    "in it and move the mouse to draw a line pixel by pixel.\n"
    "Esc, X, F9, F12 or the close box end it.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "SKIVORA_SCALE=N shows every pixel as an N x N square. See skivora(1).\n";

// GNU's convention: 2 for a command line the program does not understand.
constexpr int kUsageError = 2;

}  // namespace

int main(int argc, char** argv) {
#if defined(__unix__) || defined(__APPLE__)
  OpenMissingStandardDescriptors();
#endif
  bool help = false;
  bool version = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0) {
      help = true;
    } else if (std::strcmp(arg, "--version") == 0) {
      version = true;
    } else {
      if (arg[0] == '-')
        std::fprintf(stderr, "skivora: unrecognized option '%s'\n", arg);
      else
        std::fprintf(stderr, "skivora: unexpected argument '%s'\n", arg);
      std::fputs("Try 'skivora --help' for more information.\n", stderr);
      return kUsageError;
    }
  }
  if (help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (version) {
    std::puts("skivora " SKIVORA_VERSION);
    return 0;
  }
  auto* instance = reinterpret_cast<HINSTANCE>(const_cast<char*>(&kModuleMarker));
  char command_line[] = "";
  return WinMain(instance, nullptr, command_line, SW_SHOWNORMAL);
}
