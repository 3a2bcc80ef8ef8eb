// What the port's own files call in each other: window messages posted and
// sent straight to the procedure, and device contexts without a trace line.
#pragma once

#include "platform/win32.h"

namespace port {

// Queues a message behind those posted before, as PostMessage does.
void PostToQueue(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Turns pending host events into input messages, and takes the oldest
// input message; false when there is none.
void PumpInput();
bool TakeInput(MSG& msg);
// Puts a message taken with TakeInput back at the front, for the next read.
void KeepInput(const MSG& msg);
// Whether a key is held as the keyboard input so far leaves it, read or
// not; VK_SHIFT, VK_CONTROL and VK_MENU while either key of their pair is.
bool KeyHeld(unsigned vk);

// What TranslateMessage does with a message: true for key messages, and
// the character messages of a key press posted (key_characters.cpp).
bool TranslateKey(const MSG& msg);

// Default processing of the keys and commands that lead to the window
// menu, and the menu's modal loop (window_menu.cpp).
LRESULT DefaultMenuKey(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void RunWindowMenu(HWND hwnd, WPARAM command, LPARAM lParam);
// The keyboard move of SC_MOVE (window_move.cpp).
void RunKeyboardMove(HWND hwnd);

// Lets the capture go if `hwnd` holds it, the host's grab with it; the
// caller sends what the window is to hear of it (cursor.cpp).
void DropCapture(HWND hwnd);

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
