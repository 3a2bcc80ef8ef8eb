// The desktop hosts' clock and waits: CLOCK_MONOTONIC, as MSG::time and
// every deadline of theirs read it, and one way to wait for a window
// system's socket that never outlasts a deadline.
#pragma once

#include <cstdint>
#include <ctime>

namespace port::desktop {

// A window system that sends nothing for this long while the program
// starts is given up: it took the connection and never answers, or stopped.
constexpr std::uint32_t kSilenceMs = 5000;

// Milliseconds of CLOCK_MONOTONIC, wrapping as MSG::time does.
std::uint32_t Milliseconds();

// A moment on CLOCK_MONOTONIC, to the nanosecond: a frame loop of 10 ms
// pauses must not lose a millisecond a frame to rounding.
struct Deadline {
  timespec at{};

  // `milliseconds` from now.
  static Deadline In(std::uint32_t milliseconds);
  [[nodiscard]] bool passed() const;
  // What is left, 0 once it has passed.
  [[nodiscard]] timespec left() const;
};

// Sleeps until the deadline, through interruptions.
void SleepUntil(const Deadline& deadline);

// Waits until `fd` can be read or the deadline passes, through
// interruptions; false when it passed first.
bool WaitReadable(int fd, const Deadline& deadline);
// The same for writing: until `fd` has room for more.
bool WaitWritable(int fd, const Deadline& deadline);

}  // namespace port::desktop
