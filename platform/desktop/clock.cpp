#include "platform/desktop/clock.h"

#include <ctime>

namespace port::desktop {

std::uint32_t Milliseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1'000'000);
}

}  // namespace port::desktop
