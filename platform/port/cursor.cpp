// The pointer: its live position, capture, and the stock cursor and icons.
#include "platform/port/host.h"
#include "platform/port/internal_api.h"
#include "platform/port/port_state.h"
#include "platform/port/trace.h"

struct HICON__ {
  WORD id;
};

namespace port {
namespace {

// Only the system's own shapes exist; the host draws its own pointer.
constexpr HICON__ kArrowCursor{32512};
constexpr HICON__ kApplicationIcon{32512};
constexpr HICON__ kWinLogoIcon{32517};

WORD ResourceId(LPCSTR name) {
  // A resource named by number carries it in the pointer's low word.
  const auto value = reinterpret_cast<ULONG_PTR>(name);
  return value <= 0xFFFF ? static_cast<WORD>(value) : WORD{0};
}

HICON Stock(const HICON__& object) {
  return const_cast<HICON>(&object);
}

}  // namespace

void DropCapture(HWND hwnd) {
  PortState& state = State();
  if (hwnd == nullptr || state.capture != hwnd) return;
  state.capture = nullptr;
  host::Current().grab_pointer(false);
}

}  // namespace port

using port::LiveWindow;
using port::State;

BOOL WINAPI GetCursorPos(LPPOINT point) {
  if (point == nullptr) {
    PORT_TRACE("GetCursorPos()=0");
    return FALSE;
  }
  const port::host::Point p = port::host::Current().cursor_pos();
  point->x = p.x;
  point->y = p.y;
  PORT_TRACE("GetCursorPos()=(%d,%d)", p.x, p.y);
  return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT point) {
  if (LiveWindow(hwnd) == nullptr || point == nullptr) {
    PORT_TRACE("ScreenToClient()=0");
    return FALSE;
  }
  const port::host::Point origin = port::host::Current().client_origin();
  point->x -= origin.x;
  point->y -= origin.y;
  PORT_TRACE("ScreenToClient()=(%d,%d)", point->x, point->y);
  return TRUE;
}

HWND WINAPI SetCapture(HWND hwnd) {
  PORT_TRACE("SetCapture()");
  port::PortState& state = State();
  HWND previous = state.capture;
  if (LiveWindow(hwnd) == nullptr) return previous;
  state.capture = hwnd;
  port::host::Current().grab_pointer(true);
  return previous;
}

BOOL WINAPI ReleaseCapture() {
  PORT_TRACE("ReleaseCapture()");
  port::PortState& state = State();
  if (state.capture == nullptr) return TRUE;
  HWND previous = state.capture;
  state.capture = nullptr;
  port::host::Current().grab_pointer(false);
  port::SendToWindow(previous, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND WINAPI GetCapture() {
  return State().capture;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
  PORT_TRACE("LoadCursorA(%u)", port::ResourceId(name));
  if (instance == nullptr && port::ResourceId(name) == 32512)
    return port::Stock(port::kArrowCursor);
  return nullptr;
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
  PORT_TRACE("LoadIconA(%u)", port::ResourceId(name));
  if (instance != nullptr) return nullptr;
  switch (port::ResourceId(name)) {
    case 32512:
      return port::Stock(port::kApplicationIcon);
    case 32517:
      return port::Stock(port::kWinLogoIcon);
    default:
      return nullptr;
  }
}
