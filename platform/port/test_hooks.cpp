/*
 * Gives tests direct access to the port's global state, so what they set takes effect at the next
 * call.
 */
#include "platform/port/test_hooks.h"

#include <utility>

#include "platform/port/internal_api.h"
#include "platform/port/port_state.h"

namespace port::test_hooks {

void Reset() {
  ResetState();
}

void TraceTo(TraceSink sink) {
  trace_sink = sink;
}

int OutstandingDCs() {
  return port::OutstandingDCs();
}

// Good only while the window lives; ask again after it is destroyed.
const Surface* WindowSurface() {
  const auto& window = State().window;
  return window ? &window->canvas.surface() : nullptr;
}

WNDPROC SubclassWindow(WNDPROC proc) {
  const auto& window = State().window;
  if (!window) return nullptr;
  return std::exchange(window->wndclass.lpfnWndProc, proc);
}

}  // namespace port::test_hooks
