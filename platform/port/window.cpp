// Window classes, the one window and default processing.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "platform/port/host.h"
#include "platform/port/internal_api.h"
#include "platform/port/port_state.h"
#include "platform/port/trace.h"

namespace port {
namespace {

// Classic metrics of a caption window without sizing border: the 3 px dialog
// frame on every side and a 19 px caption, which make a 400 x 400 window
// 394 x 375 inside, as Wine's default theme does.
constexpr int kFrame = 3;
constexpr int kCaption = 19;
// Stands in for CW_USEDEFAULT, separately for width and height.
constexpr int kDefaultSize = 400;

// The four-iterator std::equal makes names of different length unequal. The casts keep bytes from
// 0x80 up from reaching tolower as negative numbers, which is undefined.
bool SameClassName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

const WindowClass* FindClass(std::string_view name) {
  const auto& classes = State().classes;
  const auto it = std::find_if(classes.begin(), classes.end(),
                               [&](const WindowClass& c) { return SameClassName(c.name, name); });
  return it == classes.end() ? nullptr : &*it;
}

// WS_CAPTION is made of two bits: either one brings the frame, only both together the caption.
// With one bit, 100 x 50 outside leaves 94 x 44 inside; with both, 94 x 25.
void ClientSize(DWORD style, int width, int height, int& client_width, int& client_height) {
  // Replaced before the subtractions below, because CW_USEDEFAULT is the lowest int and would
  // overflow.
  if (width == CW_USEDEFAULT) width = kDefaultSize;
  if (height == CW_USEDEFAULT) height = kDefaultSize;
  const bool framed = (style & WS_CAPTION) != 0;
  const int frame = framed ? kFrame : 0;
  const int caption = (style & WS_CAPTION) == WS_CAPTION ? kCaption : 0;
  client_width = std::max(0, width - 2 * frame);
  client_height = std::max(0, height - 2 * frame - caption);
}

// Default painting is only an erase. It goes through the window procedure, so a program can draw
// its own background; if it passes the message on, DefWindowProcA fills with the class brush.
void Paint(HWND hwnd) {
  HWND__* window = LiveWindow(hwnd);
  if (window == nullptr) return;
  HDC hdc = AcquireDC(hwnd);
  SendToWindow(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
  ReleaseAcquiredDC(hwnd, hdc);
  // While this stays set, each UpdateWindow on a visible window sends WM_PAINT again.
  window->needs_paint = false;
}

// The trace line names the class; every field is kept after it.
void TraceRegisterClass(const WNDCLASSA* wc) {
  TracedCall& call =
      StartTracedCall(R"(RegisterClassA("%s"))",
                      wc != nullptr && wc->lpszClassName != nullptr ? wc->lpszClassName : "");
  if (wc != nullptr) {
    AddTraceValue(call, wc->style);
    AddTraceAddress(call, wc->lpfnWndProc);
    AddTraceValue(call, wc->cbClsExtra);
    AddTraceValue(call, wc->cbWndExtra);
    AddTraceAddress(call, wc->hInstance);
    AddTraceAddress(call, wc->hIcon);
    AddTraceAddress(call, wc->hCursor);
    AddTraceAddress(call, wc->hbrBackground);
    AddTraceAddress(call, wc->lpszMenuName);
    AddTraceAddress(call, wc->lpszClassName);
  }
  // No null test here: the caller must have checked that a sink is installed.
  trace_sink(call);
}

}  // namespace

// Runs the procedure at once, past the queues. A 0 can come from the procedure or mean that there
// was no live window. A handler may destroy the window, so look it up again afterwards.
LRESULT SendToWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND__* window = LiveWindow(hwnd);
  if (window == nullptr || window->wndclass.lpfnWndProc == nullptr) return 0;
  return window->wndclass.lpfnWndProc(hwnd, message, wParam, lParam);
}

// The order matters: both messages go out while the handle is still usable, and the window object
// is freed last, after the contexts and queues have let go of it.
BOOL DestroyLiveWindow(HWND hwnd) {
  PortState& state = State();
  if (LiveWindow(hwnd) == nullptr) return FALSE;
  DropCapture(hwnd);
  SendToWindow(hwnd, WM_DESTROY, 0, 0);
  SendToWindow(hwnd, WM_NCDESTROY, 0, 0);
  // The procedure may have destroyed the window itself in between.
  if (LiveWindow(hwnd) == nullptr) return TRUE;
  // A context may outlast the window, so its pointer is cut before the window is freed.
  for (HDC__& dc : state.dcs) {
    if (dc.window == hwnd) dc.window = nullptr;
  }
  std::erase_if(state.posted, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
  std::erase_if(state.input, [hwnd](const InputMessage& m) { return m.msg.hwnd == hwnd; });
  host::Current().discard_window();
  state.window.reset();
  return TRUE;
}

}  // namespace port

using port::LiveWindow;
using port::State;

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
  if (port::trace_sink != nullptr) port::TraceRegisterClass(wc);
  if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr) return 0;
  if (port::FindClass(wc->lpszClassName) != nullptr) return 0;
  auto& classes = State().classes;
  classes.push_back({wc->lpszClassName, *wc});
  // The stored record points at our own copy of the name, not the caller's.
  classes.back().wndclass.lpszClassName = classes.back().name.c_str();
  // The caller's string need not outlive this call, so its pointer is dropped.
  classes.back().wndclass.lpszMenuName = nullptr;
  // The first class gets 0xC000 (the size is 1 after the push), the second 0xC001.
  return static_cast<ATOM>(0xC000 + classes.size() - 1);
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
  if (port::trace_sink != nullptr) {
    // The line prints the names and numbers; the handles and the names'
    // addresses (null, or a number in a name's place) are kept after them.
    port::TracedCall& call =
        port::StartTracedCall(R"(CreateWindowExA(0x%X,"%s","%s",0x%08X,%d,%d,%d,%d))", exStyle,
                              className != nullptr ? className : "",
                              windowName != nullptr ? windowName : "", style, x, y, width, height);
    port::AddTraceAddress(call, parent);
    port::AddTraceAddress(call, menu);
    port::AddTraceAddress(call, instance);
    port::AddTraceAddress(call, param);
    port::AddTraceAddress(call, className);
    port::AddTraceAddress(call, windowName);
    port::trace_sink(call);
  }
  const port::WindowClass* cls = className != nullptr ? port::FindClass(className) : nullptr;
  if (cls == nullptr) return nullptr;
  int client_width = 0;
  int client_height = 0;
  port::ClientSize(style, width, height, client_width, client_height);
  // The test for an existing window comes first, so a second creation fails without the host being
  // asked.
  if (State().window != nullptr ||
      !port::host::Current().open_window(windowName != nullptr ? windowName : "", client_width,
                                         client_height)) {
    return nullptr;
  }
  // Stored before any message is sent, as SendToWindow drops messages for a window that is not
  // live.
  State().window = std::make_unique<HWND__>(cls->wndclass, client_width, client_height);
  HWND hwnd = State().window.get();
  // A 0 from WM_NCCREATE or a -1 from WM_CREATE refuses the window, and the first refusal skips
  // the second message. DefWindowProcA answers TRUE and 0, which lets creation go on.
  if (port::SendToWindow(hwnd, WM_NCCREATE, 0, 0) == 0 ||
      port::SendToWindow(hwnd, WM_CREATE, 0, 0) == -1) {
    port::DestroyLiveWindow(hwnd);
    return nullptr;
  }
  // The procedure may have destroyed the window during WM_CREATE and still reported success.
  return LiveWindow(hwnd) != nullptr ? hwnd : nullptr;
}

BOOL WINAPI DestroyWindow(HWND hwnd) {
  PORT_TRACE("DestroyWindow()");
  return port::DestroyLiveWindow(hwnd);
}

BOOL WINAPI ShowWindow(HWND hwnd, int cmdShow) {
  PORT_TRACE("ShowWindow(%d)", cmdShow);
  HWND__* window = LiveWindow(hwnd);
  if (window == nullptr) return FALSE;
  const BOOL was_visible = window->visible ? TRUE : FALSE;
  const bool show = cmdShow != SW_HIDE;
  // The flags are set before WM_SHOWWINDOW goes out, so a handler that calls UpdateWindow already
  // gets its WM_PAINT.
  if (show && !window->visible) {
    port::host::Current().map_window();
    window->visible = true;
    window->needs_paint = true;
    port::SendToWindow(hwnd, WM_SHOWWINDOW, TRUE, 0);
  }
  return was_visible;
}

BOOL WINAPI UpdateWindow(HWND hwnd) {
  PORT_TRACE("UpdateWindow()");
  HWND__* window = LiveWindow(hwnd);
  if (window == nullptr) return FALSE;
  // Sent directly, not queued, so the procedure has handled it when this returns.
  if (window->visible && window->needs_paint) port::SendToWindow(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  PORT_TRACE("DefWindowProcA(%s)", port::MessageName(msg));
  HWND__* window = LiveWindow(hwnd);
  if (window == nullptr) return 0;
  switch (msg) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      port::DestroyLiveWindow(hwnd);
      return 0;
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      return port::DefaultMenuKey(hwnd, msg, wParam, lParam);
    case WM_NCLBUTTONDOWN:
      if (wParam == HTSYSMENU)
        port::SendToWindow(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU | HTSYSMENU, lParam);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits may carry a hit-test code: SC_MOUSEMENU | HTSYSMENU is 0xF093 and masks
      // to 0xF090. RunWindowMenu still gets the whole wParam.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          // Going through WM_CLOSE lets the program refuse; the window is destroyed only if the
          // message comes back here.
          port::SendToWindow(hwnd, WM_CLOSE, 0, 0);
          break;
        case SC_KEYMENU:
          // With no character it would enter the menu bar, which this
          // window does not have.
          if (lParam != 0) port::RunWindowMenu(hwnd, wParam, lParam);
          break;
        case SC_MOUSEMENU:
          port::RunWindowMenu(hwnd, wParam, lParam);
          break;
        case SC_MOVE:
          port::RunKeyboardMove(hwnd);
          break;
        default:
          break;
      }
      return 0;
    case WM_PAINT:
      port::Paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      // When Paint sent the message, wParam is the context it acquired.
      return port::FillClientWithBrush(reinterpret_cast<HDC>(wParam),
                                       window->wndclass.hbrBackground)
                 ? 1
                 : 0;
    default:
      return 0;
  }
}
