/*
 * Opens a window for tests in a fixed order, since creation finds the class by the name registered
 * just before.
 */
#include "tests/support/shown_window.h"

HWND OpenShownWindow(const char* class_name, WNDPROC proc, HBRUSH background) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.hbrBackground = background;
  wc.lpszClassName = class_name;
  if (RegisterClassA(&wc) == 0) return nullptr;
  HWND hwnd = CreateWindowExA(0, class_name, class_name, WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                              CW_USEDEFAULT, 400, 400, nullptr, nullptr, nullptr, nullptr);
  if (hwnd == nullptr) return nullptr;
  ShowWindow(hwnd, SW_SHOWNORMAL);
  // Sends a pending WM_PAINT at once, without a message loop.
  UpdateWindow(hwnd);
  return hwnd;
}
