// The thread's message queue: posted messages first in, first out, input from
// the host turned into window messages, and the quit flag last of all.
#include "platform/port/host.h"
#include "platform/port/internal_api.h"
#include "platform/port/port_state.h"
#include "platform/port/trace.h"

namespace port {
namespace {

LPARAM PointParam(host::Point p) {
  // Client coordinates travel as two signed 16-bit halves, as on Windows.
  return static_cast<LPARAM>(MAKELONG(p.x, p.y));
}

WPARAM MouseKeys(const host::Event& e) {
  WPARAM keys = 0;
  if (e.left_held) keys |= MK_LBUTTON;
  if (e.modifiers.shift) keys |= MK_SHIFT;
  if (e.modifiers.control) keys |= MK_CONTROL;
  return keys;
}

UINT ButtonMessage(host::Button button, bool down) {
  switch (button) {
    case host::Button::Left:
      return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case host::Button::Right:
      return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case host::Button::Middle:
      return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
  }
  return WM_NULL;
}

void Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, host::Point screen) {
  State().queue.push_back(
      {hwnd, message, wParam, lParam, host::Milliseconds(), {screen.x, screen.y}});
}

host::Point OnScreen(host::Point client) {
  const host::Point origin = host::ClientOrigin();
  return {origin.x + client.x, origin.y + client.y};
}

void Enqueue(const host::Event& e) {
  PortState& state = State();
  HWND hwnd = state.window.get();
  if (hwnd == nullptr) return;
  using Kind = host::Event::Kind;
  switch (e.kind) {
    case Kind::ButtonDown:
    case Kind::ButtonUp:
      Post(hwnd, ButtonMessage(e.button, e.kind == Kind::ButtonDown), MouseKeys(e),
           PointParam(e.at), OnScreen(e.at));
      break;
    case Kind::Motion:
      // Windows keeps at most one pending move: a newer one replaces it.
      if (!state.queue.empty() && state.queue.back().message == WM_MOUSEMOVE) {
        state.queue.back().wParam = MouseKeys(e);
        state.queue.back().lParam = PointParam(e.at);
        const host::Point screen = OnScreen(e.at);
        state.queue.back().pt = {screen.x, screen.y};
      } else {
        Post(hwnd, WM_MOUSEMOVE, MouseKeys(e), PointParam(e.at), OnScreen(e.at));
      }
      break;
    case Kind::KeyDown:
      Post(hwnd, WM_KEYDOWN, e.key, 1, host::CursorPos());
      break;
    case Kind::KeyUp:
      Post(hwnd, WM_KEYUP, e.key, static_cast<LPARAM>(0xC0000001), host::CursorPos());
      break;
    case Kind::Close:
      Post(hwnd, WM_CLOSE, 0, 0, host::CursorPos());
      break;
    case Kind::CaptureLost:
      if (state.capture == hwnd) {
        state.capture = nullptr;
        SendToWindow(hwnd, WM_CAPTURECHANGED, 0, 0);
      }
      break;
  }
}

bool Matches(const MSG& m, HWND hwnd, UINT first, UINT last) {
  if (hwnd != nullptr && m.hwnd != hwnd) return false;
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

}  // namespace
}  // namespace port

using port::State;

BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  port::host::PumpEvents(port::Enqueue);
  port::PortState& state = State();
  BOOL found = FALSE;
  for (auto it = state.queue.begin(); it != state.queue.end(); ++it) {
    if (!port::Matches(*it, hwnd, filterMin, filterMax)) continue;
    if (msg != nullptr) *msg = *it;
    if ((removeMsg & PM_REMOVE) != 0) state.queue.erase(it);
    found = TRUE;
    break;
  }
  if (!found && state.quit_posted &&
      port::Matches({nullptr, WM_QUIT, 0, 0, 0, {}}, nullptr, filterMin, filterMax)) {
    if (msg != nullptr) {
      const port::host::Point cursor = port::host::CursorPos();
      *msg = {nullptr,
              WM_QUIT,
              static_cast<WPARAM>(state.quit_code),
              0,
              port::host::Milliseconds(),
              {cursor.x, cursor.y}};
    }
    if ((removeMsg & PM_REMOVE) != 0) state.quit_posted = false;
    found = TRUE;
  }
  if (found == FALSE) {
    PORT_TRACE("PeekMessageA()=0");
  } else {
    PORT_TRACE("PeekMessageA()=%s", port::MessageName(msg != nullptr ? msg->message : 0));
  }
  return found;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
  PORT_TRACE("TranslateMessage(%s)", port::MessageName(msg != nullptr ? msg->message : 0));
  // Character messages are not made: nothing here reads WM_CHAR.
  return FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
  PORT_TRACE("DispatchMessageA(%s)", port::MessageName(msg != nullptr ? msg->message : 0));
  if (msg == nullptr) return 0;
  return port::SendToWindow(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void WINAPI PostQuitMessage(int exitCode) {
  PORT_TRACE("PostQuitMessage(%d)", exitCode);
  State().quit_posted = true;
  State().quit_code = exitCode;
}
