// What the virtual desktop asks of the port beyond the host contract, so that
// tests can start each case from a fresh process, read every call and look
// at what the window holds. No other host uses these.
#pragma once

#include "platform/port/surface.h"
#include "platform/port/trace.h"
#include "platform/win32.h"

namespace port::test_hooks {

// Ends every window and forgets every class, message and capture: the state
// of a fresh process.
void Reset();

// Every traced call the program makes goes to `sink`; null: none is traced.
void TraceTo(TraceSink sink);

// Device contexts handed out and not yet released, over all windows.
int OutstandingDCs();

// The window's own surface, as drawn so far; null when there is no window.
const Surface* WindowSurface();

// Gives the window another procedure and returns the one it had, as
// subclassing does on Windows; null when there is no window.
WNDPROC SubclassWindow(WNDPROC proc);

}  // namespace port::test_hooks
