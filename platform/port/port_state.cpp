#include "platform/port/port_state.h"

#include "platform/port/host.h"

namespace port {

PortState& State() {
  static PortState state;
  return state;
}

HWND__* LiveWindow(HWND hwnd) {
  HWND__* window = State().window.get();
  return hwnd != nullptr && hwnd == window ? window : nullptr;
}

void ResetState() {
  PortState& state = State();
  if (state.window) host::Current().discard_window();
  state = PortState{};
}

}  // namespace port
