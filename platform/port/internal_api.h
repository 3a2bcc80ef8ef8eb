// What the port's own files call in each other: window messages posted and
// sent straight to the procedure, and device contexts without a trace line.
#pragma once

#include "platform/win32.h"

namespace port {

// Queues a message behind those posted before, as PostMessage does.
void PostToQueue(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Calls the window's procedure directly, as Win32 does for sent messages.
LRESULT SendToWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL DestroyLiveWindow(HWND hwnd);

// Device contexts handed out and not yet released, over all windows.
int OutstandingDCs();

// Device contexts without a trace line, for what the port draws itself.
HDC AcquireDC(HWND hwnd);
int ReleaseAcquiredDC(HWND hwnd, HDC hdc);
// Fills the DC's client area with a stock brush; false for any other brush.
bool FillClientWithBrush(HDC hdc, HBRUSH brush);

}  // namespace port
