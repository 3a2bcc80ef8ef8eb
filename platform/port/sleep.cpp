// The thread's pause: the host's, which lets the window system run meanwhile
// (and moves the virtual clock on the virtual desktop).
#include "platform/port/host.h"
#include "platform/port/trace.h"
#include "platform/win32.h"

void WINAPI Sleep(DWORD milliseconds) {
  PORT_TRACE("Sleep(%u)", milliseconds);
  port::host::Current().pause(milliseconds);
}
