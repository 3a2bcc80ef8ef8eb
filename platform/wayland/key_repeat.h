// Key repeat as a Wayland client makes it itself: the compositor only says
// how fast (wl_keyboard.repeat_info), the client repeats the last key held
// down, as Windows does, after the delay and then at the rate.
#pragma once

#include <algorithm>
#include <cstdint>

namespace port::wayland {

class KeyRepeat {
 public:
  // A program that did not pump for a while gets this many, not a burst.
  static constexpr int kMaxBurst = 4;

  // Repeats per second (0: none) and the delay before the first, in ms.
  void set_rate(std::int32_t rate, std::int32_t delay_ms) {
    rate_ = rate;
    delay_ = std::max(delay_ms, 0);
    if (rate <= 0) stop();
  }
  // `key` went down at `now`; `repeats` when its keymap lets it repeat.
  void press(unsigned key, std::uint32_t now, bool repeats) {
    if (!repeats || rate_ <= 0) return;
    key_ = key;
    held_ = true;
    next_ = now + static_cast<std::uint32_t>(delay_);
  }
  void release(unsigned key) {
    if (held_ && key == key_) stop();
  }
  void stop() { held_ = false; }

  [[nodiscard]] bool active() const { return held_; }
  [[nodiscard]] unsigned key() const { return key_; }

  // How many repeats are due by `now`, each taken off the schedule.
  int due(std::uint32_t now) {
    if (!held_) return 0;
    const auto every = static_cast<std::uint32_t>(std::max(1, 1000 / rate_));
    int n = 0;
    while (n < kMaxBurst && Reached(now, next_)) {
      ++n;
      next_ += every;
    }
    if (Reached(now, next_)) next_ = now + every;  // behind: start over from now
    return n;
  }

 private:
  static bool Reached(std::uint32_t now, std::uint32_t at) {
    return static_cast<std::int32_t>(now - at) >= 0;
  }

  std::int32_t rate_ = 25;  // sway's and weston's defaults until told
  std::int32_t delay_ = 600;
  unsigned key_ = 0;
  bool held_ = false;
  std::uint32_t next_ = 0;
};

}  // namespace port::wayland
