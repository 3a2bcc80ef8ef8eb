#include "platform/port/pixel_log.h"

#include <cstddef>
#include <vector>

#include "platform/port/host.h"

namespace port::pixel_log {
namespace {

// A line far beyond the window still lists its first calls, and the host is
// told how many there were in all; what is kept stays bounded.
constexpr std::size_t kMaxCalls = 65536;

std::vector<host::PixelCall> calls;
std::uint32_t total = 0;

}  // namespace

void Note(int x, int y, COLORREF colour) {
  ++total;
  if (calls.size() < kMaxCalls) calls.push_back({x, y, colour});
}

void FrameEnded(bool shown) {
  auto* const wants = host::Current().frame_pixels;
  if (wants == nullptr) {
    recording = false;
    return;
  }
  const bool asked = wants({calls, total, shown, recording});
  if (asked && calls.capacity() == 0) calls.reserve(4096);
  calls.clear();
  total = 0;
  recording = asked;
}

}  // namespace port::pixel_log
