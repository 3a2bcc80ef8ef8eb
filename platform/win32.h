// The one header the program includes for its platform. On Windows it is the
// toolchain's own <windows.h>; elsewhere it declares the Win32 subset that the
// program uses, implemented in platform/port/ over a host window system.
#pragma once

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#else

// Our own Win32 subset (platform/port/), for one thread and one window.
// Implemented:
//  [x] RegisterClassA, CreateWindowExA with one top-level window at a time:
//      class names compared without case, a 400 x 400 caption window is
//      394 x 375 inside (3 px frame, 19 px caption), CW_USEDEFAULT is 400;
//      WM_NCCREATE, WM_CREATE, WM_SHOWWINDOW, WM_PAINT, WM_ERASEBKGND,
//      WM_DESTROY and WM_NCDESTROY sent in Windows' order; DestroyWindow.
//  [x] DefWindowProcA: WM_CLOSE destroys the window, WM_PAINT erases with the
//      class brush (stock brushes only); Alt+F4 posts WM_SYSCOMMAND SC_CLOSE;
//      an Alt, right Alt or F10 tap sends SC_KEYMENU with no character (no
//      menu bar follows); Shift+F10 sends WM_CONTEXTMENU first; WM_SYSCHAR
//      sends SC_KEYMENU with the character (not for Tab or Esc).
//  [x] The window menu (SC_KEYMENU ' ', SC_MOUSEMENU) as a modal loop, with
//      WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_MENUSELECT,
//      WM_UNINITMENUPOPUP, WM_CAPTURECHANGED and WM_EXITMENULOOP as Wine
//      sends them: the first Esc closes the popup, the second the menu; Alt
//      leaves it; Enter or an item's letter chooses; Up and Down move. Any
//      other letter with Alt asks WM_MENUCHAR and leaves at once. A left
//      press or release in the client leaves the menu and stays in the
//      queue for the window (a drag starts or ends); a right click leaves a
//      menu the keyboard opened open. Restore, Size, Minimize and Maximize
//      are greyed; Move is enabled where the host can move its window (not
//      the page) and starts a keyboard move: WM_ENTERSIZEMOVE, 8 pixels an
//      arrow key, the pointer's motion, Enter or a left release keeps it,
//      Esc puts the window back, WM_MOVE for each step, WM_EXITSIZEMOVE (a
//      window manager's own keyboard move where one runs). Close is the
//      bold default and posts SC_CLOSE. The hosts that draw it: the page on
//      its caption, the X11 host with no window manager as a popup.
//      Everything else returns 0.
//  [x] PeekMessageA with filters and PM_REMOVE, the quit message last of all;
//      a WM_MOUSEMOVE replaces one still last in the queue, as Windows
//      coalesces moves; button, key and close input from the host;
//      DispatchMessageA; PostQuitMessage.
//  [x] Keys as WM_KEYDOWN/WM_KEYUP, or WM_SYSKEYDOWN/WM_SYSKEYUP where
//      Windows makes them (a key with Alt held and no Ctrl, F10, Alt itself),
//      with the repeat count, scan code and the extended, context,
//      previous-state and transition bits in lParam, the two keys of Ctrl
//      and of Alt each on its own (the two Shift keys share the
//      previous-state bit, as under Wine).
//  [x] TranslateMessage posts WM_CHAR, WM_SYSCHAR (and WM_DEADCHAR,
//      WM_SYSDEADCHAR) for a key press, in code page 932, a double-byte
//      character as two messages; the character is the host's, or for
//      letters, Space, Enter, Esc, Backspace and Tab the key's own; Ctrl
//      makes the control characters Wine makes. TRUE for every key message.
//  [x] GetCursorPos live from the host, ScreenToClient, SetCapture,
//      ReleaseCapture, GetCapture, WM_CAPTURECHANGED when the capture goes.
//  [x] GetDC / ReleaseDC from a pool of 8; the frame reaches the screen when
//      the window's last DC is released (ReleaseDC takes the DC's own window,
//      whatever window it is given, none included, as Wine does). SetPixel
//      and GetPixel clipped to the client area; SetPixel takes a palette
//      index (0x01 in the high byte) from the default palette and a
//      colour-table index (0x10FF) as black, and ignores the other high-byte
//      bits, as Wine does; TextOutA in code page 932 with a compiled-in
//      Unifont system font, black on opaque white, TRUE for no text;
//      GetStockObject's six brushes. BitBlt with a negative extent fills
//      the mirrored rectangle from the start pixel.
//  [x] wsprintfA: %d %i %u %x %X %c %s with flags - 0 #, width, precision,
//      h and l; at most 1024 bytes out. lstrlenA. Sleep through the host.
//  [x] LoadCursorA(IDC_ARROW) and LoadIconA(IDI_APPLICATION, IDI_WINLOGO) as
//      stock handles; the host draws its own pointer and icon.
// Not implemented:
//  [ ] BitBlt supports WHITENESS and BLACKNESS only: no source DC, no brush.
//  [ ] More than one window, child windows, window placement, moving other
//      than the keyboard move, resizing, z-order, focus, WM_SIZE,
//      WM_WINDOWPOSCHANGING, WM_MOVING, invalid regions and InvalidateRect;
//      WM_PAINT comes only from UpdateWindow after showing. The keyboard
//      move leaves the pointer where it is (Windows puts it on the caption).
//  [ ] The mouse wheel, double clicks, timers; menus other than the window
//      menu; the window menu's commands other than Move and Close (their
//      items are greyed); SetPixel on a window outside the client area (Wine draws on
//      the frame and returns the colour, here it is CLR_INVALID).
//  [ ] Fonts other than the system font, text colours, SetBkMode, pens,
//      lines and shapes, bitmaps, memory DCs.
//  [ ] Threads: everything belongs to the one thread that calls it.

#include <cstdint>

// Fundamental types, with the widths Win32 gives them on 64-bit Windows.
using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = unsigned int;
using ATOM = WORD;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using COLORREF = DWORD;
using CHAR = char;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;

#define WINAPI
#define CALLBACK
#define TRUE 1
#define FALSE 0

// Handles are pointers to distinct incomplete types, as with STRICT.
#define SKIVORA_DECLARE_HANDLE(name) \
  struct name##__;                   \
  using name = name##__*
SKIVORA_DECLARE_HANDLE(HWND);
SKIVORA_DECLARE_HANDLE(HDC);
SKIVORA_DECLARE_HANDLE(HINSTANCE);
SKIVORA_DECLARE_HANDLE(HICON);
SKIVORA_DECLARE_HANDLE(HBRUSH);
SKIVORA_DECLARE_HANDLE(HMENU);
#undef SKIVORA_DECLARE_HANDLE
using HCURSOR = HICON;
using HGDIOBJ = void*;  // any GDI object, cast to its kind as on Windows

struct POINT {
  LONG x;
  LONG y;
};
using LPPOINT = POINT*;

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;

using WNDPROC = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

#define LOWORD(l) (static_cast<WORD>(static_cast<ULONG_PTR>(l) & 0xFFFF))
#define HIWORD(l) (static_cast<WORD>((static_cast<ULONG_PTR>(l) >> 16) & 0xFFFF))
#define MAKELONG(lo, hi)                                         \
  (static_cast<LONG>(static_cast<DWORD>(static_cast<WORD>(lo)) | \
                     (static_cast<DWORD>(static_cast<WORD>(hi)) << 16)))
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define RGB(r, g, b)                                                                              \
  (static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<DWORD>(static_cast<BYTE>(g)) << 8) | \
                         (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(c) (static_cast<BYTE>((c)&0xFF))
#define GetGValue(c) (static_cast<BYTE>(((c) >> 8) & 0xFF))
#define GetBValue(c) (static_cast<BYTE>(((c) >> 16) & 0xFF))

// Window messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_MOVE 0x0003
#define WM_CONTEXTMENU 0x007B
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_SYSDEADCHAR 0x0107
#define WM_SYSCOMMAND 0x0112
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_MENUCHAR 0x0120
#define WM_UNINITMENUPOPUP 0x0125
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
#define WM_CAPTURECHANGED 0x0215
#define WM_ENTERSIZEMOVE 0x0231
#define WM_EXITSIZEMOVE 0x0232
#define WM_USER 0x0400

// WM_SYSCOMMAND commands.
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_MOUSEMENU 0xF090
#define SC_KEYMENU 0xF100
#define SC_RESTORE 0xF120

// Menu item flags, as WM_MENUSELECT reports them, and the hit-test code of
// the caption's icon.
#define MF_GRAYED 0x0001
#define MF_POPUP 0x0010
#define MF_HILITE 0x0080
#define MF_DEFAULT 0x1000
#define MF_SYSMENU 0x2000
#define MF_MOUSESELECT 0x8000
#define HTSYSMENU 3

// Mouse key state flags in WPARAM.
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

// Virtual-key codes; letters and digits are their upper-case ASCII codes.
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD5 0x65
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_F13 0x7C
#define VK_F24 0x87
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE

// Window styles and creation.
#define WS_OVERLAPPED 0x00000000L
#define WS_CAPTION 0x00C00000L
#define WS_SYSMENU 0x00080000L
#define WS_VISIBLE 0x10000000L
#define CW_USEDEFAULT (static_cast<int>(0x80000000))
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWDEFAULT 10
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

// GDI.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define BLACKNESS static_cast<DWORD>(0x00000042)
#define WHITENESS static_cast<DWORD>(0x00FF0062)
#define CLR_INVALID static_cast<COLORREF>(0xFFFFFFFF)

// Stock cursors and icons.
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
#define IDI_WINLOGO MAKEINTRESOURCEA(32517)

// The program's entry point, called by the host's start-up code.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nShowCmd);

// Windows and classes.
ATOM WINAPI RegisterClassA(const WNDCLASSA* wc);
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param);
BOOL WINAPI DestroyWindow(HWND hwnd);
BOOL WINAPI ShowWindow(HWND hwnd, int cmdShow);
BOOL WINAPI UpdateWindow(HWND hwnd);
LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The thread's message queue.
BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg);
BOOL WINAPI TranslateMessage(const MSG* msg);
LRESULT WINAPI DispatchMessageA(const MSG* msg);
void WINAPI PostQuitMessage(int exitCode);

// Cursor and capture.
BOOL WINAPI GetCursorPos(LPPOINT point);
BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT point);
HWND WINAPI SetCapture(HWND hwnd);
BOOL WINAPI ReleaseCapture();
HWND WINAPI GetCapture();
HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name);
HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name);

// Device contexts and drawing.
HDC WINAPI GetDC(HWND hwnd);
int WINAPI ReleaseDC(HWND hwnd, HDC hdc);
HGDIOBJ WINAPI GetStockObject(int object);
BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color);
COLORREF WINAPI GetPixel(HDC hdc, int x, int y);
BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR text, int length);

// Strings and time.
int wsprintfA(LPSTR out, LPCSTR format, ...);
int WINAPI lstrlenA(LPCSTR text);
void WINAPI Sleep(DWORD milliseconds);

#endif
