#include "platform/desktop/clock.h"

#include <poll.h>

#include <cerrno>

namespace port::desktop {
namespace {

constexpr long kNanosPerSecond = 1'000'000'000L;

timespec Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

bool WaitFor(int fd, short events, const Deadline& deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const timespec left = deadline.left();
    const int ready = ppoll(&p, 1, &left, nullptr);
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

}  // namespace

std::uint32_t Milliseconds() {
  const timespec t = Now();
  return static_cast<std::uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1'000'000);
}

Deadline Deadline::In(std::uint32_t milliseconds) {
  timespec t = Now();
  t.tv_sec += static_cast<time_t>(milliseconds / 1000);
  t.tv_nsec += static_cast<long>(milliseconds % 1000) * 1'000'000L;
  if (t.tv_nsec >= kNanosPerSecond) {
    t.tv_nsec -= kNanosPerSecond;
    ++t.tv_sec;
  }
  return {t};
}

timespec Deadline::left() const {
  const timespec now = Now();
  timespec d{at.tv_sec - now.tv_sec, at.tv_nsec - now.tv_nsec};
  if (d.tv_nsec < 0) {
    d.tv_nsec += kNanosPerSecond;
    --d.tv_sec;
  }
  return d.tv_sec < 0 ? timespec{} : d;
}

bool Deadline::passed() const {
  const timespec d = left();
  return d.tv_sec == 0 && d.tv_nsec == 0;
}

void SleepUntil(const Deadline& deadline) {
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline.at, nullptr) == EINTR) {
  }
}

bool WaitReadable(int fd, const Deadline& deadline) {
  return WaitFor(fd, POLLIN, deadline);
}

bool WaitWritable(int fd, const Deadline& deadline) {
  return WaitFor(fd, POLLOUT, deadline);
}

}  // namespace port::desktop
