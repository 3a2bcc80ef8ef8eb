// The thread's message queue, in the order Win32 hands messages out: posted
// messages first in, first out, then a pending quit, then input from the host
// turned into window messages.
#include <algorithm>
#include <deque>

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

MSG Message(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, host::Point screen) {
  return {hwnd, message, wParam, lParam, host::Milliseconds(), {screen.x, screen.y}};
}

void PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, host::Point screen) {
  State().input.push_back(Message(hwnd, message, wParam, lParam, screen));
}

host::Point OnScreen(host::Point client) {
  const host::Point origin = host::ClientOrigin();
  return {origin.x + client.x, origin.y + client.y};
}

// lParam bits of a key message.
constexpr LPARAM kExtended = LPARAM{1} << 24;
constexpr LPARAM kAltDown = LPARAM{1} << 29;
constexpr LPARAM kWasDown = LPARAM{1} << 30;
constexpr LPARAM kReleased = LPARAM{1} << 31;

// Which keys come as WM_SYSKEYDOWN/WM_SYSKEYUP, as Windows decides: any key
// while Alt is held without Ctrl, F10 always, Alt itself unless Ctrl is held
// (its release only when nothing else came as a system key meanwhile), and
// Ctrl's release while Alt is held.
bool IsSystemKey(PortState& state, unsigned vk, bool down, bool alt, bool control) {
  switch (vk) {
    case VK_MENU:
      if (down) {
        if (control) return false;
        state.alt_alone = true;
        return true;
      }
      if (!state.alt_alone) return false;
      state.alt_alone = false;
      return true;
    case VK_CONTROL:
      if (down || !alt) return false;
      state.alt_alone = false;
      return true;
    default:
      if (vk != VK_F10 && (control || !alt)) return false;
      state.alt_alone = false;
      return true;
  }
}

void EnqueueKey(HWND hwnd, const host::Event& e) {
  PortState& state = State();
  const bool down = e.kind == host::Event::Kind::KeyDown;
  const unsigned vk = e.key;
  // The modifiers as they are once this key has changed.
  const bool alt = vk == VK_MENU ? down : e.modifiers.alt;
  const bool control = vk == VK_CONTROL ? down : e.modifiers.control;
  bool was_down = e.repeat;
  if (vk < state.keys_down.size()) {
    was_down = was_down || state.keys_down[vk];
    state.keys_down[vk] = down;
  }
  const bool system = IsSystemKey(state, vk, down, alt, control);

  LPARAM lParam = 1 | static_cast<LPARAM>((e.scan_code & 0xFFu) << 16);
  if (e.extended) lParam |= kExtended;
  if (alt) lParam |= kAltDown;
  if (!down || was_down) lParam |= kWasDown;
  if (!down) lParam |= kReleased;
  const UINT message =
      down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  PostInput(hwnd, message, vk, lParam, host::CursorPos());
}

void Enqueue(const host::Event& e) {
  PortState& state = State();
  HWND hwnd = state.window.get();
  if (hwnd == nullptr) return;
  using Kind = host::Event::Kind;
  switch (e.kind) {
    case Kind::ButtonDown:
    case Kind::ButtonUp:
      PostInput(hwnd, ButtonMessage(e.button, e.kind == Kind::ButtonDown), MouseKeys(e),
                PointParam(e.at), OnScreen(e.at));
      break;
    case Kind::Motion:
      // Windows keeps at most one pending move behind the other input: a
      // newer one replaces it. Posted messages do not come between them.
      if (!state.input.empty() && state.input.back().message == WM_MOUSEMOVE) {
        state.input.back() =
            Message(hwnd, WM_MOUSEMOVE, MouseKeys(e), PointParam(e.at), OnScreen(e.at));
      } else {
        PostInput(hwnd, WM_MOUSEMOVE, MouseKeys(e), PointParam(e.at), OnScreen(e.at));
      }
      break;
    case Kind::KeyDown:
    case Kind::KeyUp:
      EnqueueKey(hwnd, e);
      break;
    case Kind::Close:
      // What Wine's X11 driver does with the window manager's close request.
      PostToQueue(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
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

bool TakeFirst(std::deque<MSG>& queue, MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  const auto it = std::find_if(queue.begin(), queue.end(),
                               [&](const MSG& m) { return Matches(m, hwnd, first, last); });
  if (it == queue.end()) return false;
  if (msg != nullptr) *msg = *it;
  if ((remove & PM_REMOVE) != 0) queue.erase(it);
  return true;
}

}  // namespace

void PostToQueue(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  State().posted.push_back(Message(hwnd, message, wParam, lParam, host::CursorPos()));
}

}  // namespace port

using port::State;

BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  port::host::PumpEvents(port::Enqueue);
  port::PortState& state = State();
  BOOL found = port::TakeFirst(state.posted, msg, hwnd, filterMin, filterMax, removeMsg);
  // Wine hands the quit message out whatever window or range is asked for.
  if (found == FALSE && state.quit_posted) {
    if (msg != nullptr) {
      *msg = port::Message(nullptr, WM_QUIT, static_cast<WPARAM>(state.quit_code), 0,
                           port::host::CursorPos());
    }
    if ((removeMsg & PM_REMOVE) != 0) state.quit_posted = false;
    found = TRUE;
  }
  if (found == FALSE)
    found = port::TakeFirst(state.input, msg, hwnd, filterMin, filterMax, removeMsg);
  if (port::trace_sink != nullptr) {
    // The line says what came out; the arguments are kept after it.
    port::TracedCall& call =
        found == FALSE
            ? port::StartTracedCall("PeekMessageA()=0")
            : port::StartTracedCall("PeekMessageA()=%s",
                                    port::MessageName(msg != nullptr ? msg->message : 0));
    port::AddTraceAddress(call, msg);
    port::AddTraceAddress(call, hwnd);
    port::AddTraceValue(call, filterMin);
    port::AddTraceValue(call, filterMax);
    port::AddTraceValue(call, removeMsg);
    port::trace_sink(call);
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
