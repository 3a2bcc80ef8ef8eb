// A window like the program's, for the tests and benchmarks of our port on
// the virtual desktop.
#pragma once

#include "platform/win32.h"

// Registers a class of `proc` and opens its window, 400 x 400 with caption
// and close box, shown and painted once; null when either step fails.
HWND OpenShownWindow(const char* class_name, WNDPROC proc, HBRUSH background = nullptr);
