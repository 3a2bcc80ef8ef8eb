// The table in use, and the null host it starts as.
#include "platform/port/host.h"

#include <chrono>
#include <thread>

namespace port::host {
namespace {

bool NoWindow(std::string_view /*title*/, int /*width*/, int /*height*/) {
  return false;
}
void Nothing() {}
void NoEvents(EventSink /*sink*/) {}
Point Nowhere() {
  return {};
}
void NoGrab(bool /*grab*/) {}
void NoPresent(const Surface& /*surface*/, std::span<const Rect> /*changed*/) {}

// Without a window there is still a thread to pause and a clock to read.
void Wait(std::uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
std::uint32_t SteadyMilliseconds() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

const Host* current = &kNullHost;

}  // namespace

constexpr Host kNullHost = {
    .name = "none",
    .connect = nullptr,
    .open_window = NoWindow,
    .map_window = Nothing,
    .discard_window = Nothing,
    .pump_events = NoEvents,
    .cursor_pos = Nowhere,
    .client_origin = Nowhere,
    .grab_pointer = NoGrab,
    .present = NoPresent,
    .pause = Wait,
    .milliseconds = SteadyMilliseconds,
};

const Host& Current() {
  return *current;
}

void Use(const Host& host) {
  current = &host;
}

}  // namespace port::host
