// Interim start-up for trying the Wayland host alone, until the Linux
// start-up that chooses between hosts lands; then this file goes.
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/linux/desktop_host.h"
#include "platform/win32.h"

namespace port::host {

namespace {
const desktop::Host& chosen = desktop::kWayland;
}

bool OpenWindow(std::string_view title, int client_width, int client_height) {
  std::string why;
  const desktop::Reach reach = chosen.connect(why);
  if (reach != desktop::Reach::Connected) {
    std::fprintf(stderr, "skivora: no display to open the window on (%s)\n",
                 reach == desktop::Reach::NotNamed ? "WAYLAND_DISPLAY is not set, DISPLAY not tried"
                                                   : why.c_str());
    return false;
  }
  return chosen.open_window(title, client_width, client_height);
}
void MapWindow() {
  chosen.map_window();
}
void DiscardWindow() {
  chosen.discard_window();
}
void PumpEvents(EventSink sink) {
  chosen.pump_events(sink);
}
Point CursorPos() {
  return chosen.cursor_pos();
}
Point ClientOrigin() {
  return chosen.client_origin();
}
void GrabPointer(bool grab) {
  chosen.grab_pointer(grab);
}
void Present(const Surface& surface, std::span<const Rect> changed) {
  chosen.present(surface, changed);
}
void Pause(std::uint32_t milliseconds) {
  chosen.pause(milliseconds);
}
std::uint32_t Milliseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1'000'000);
}

}  // namespace port::host

namespace {
const char kModuleMarker = 0;
}

int main() {
  auto* instance = reinterpret_cast<HINSTANCE>(const_cast<char*>(&kModuleMarker));
  char command_line[] = "";
  return WinMain(instance, nullptr, command_line, SW_SHOWNORMAL);
}
