// The browser's side of pixel_log.h: a frame's SetPixel calls go to the page
// (window.skivoraLens) as x, y, colour triples, just before that frame is
// presented, so the page pairs them with the picture they made.
#include "platform/port/pixel_log.h"

#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace port::pixel_log {
namespace {

// The page's memory is fixed: a line far beyond the window still lists its
// first calls, and the page is told how many there were in all.
constexpr std::size_t kMaxCalls = 65536;

std::vector<std::int32_t> calls;  // x, y, colour of each, in order
std::uint32_t total = 0;

// clang-format off
EM_JS(int, skv_lens_frame, (const std::int32_t* data, int count, int total, int complete), {
  var lens = window["skivoraLens"];
  if (!lens) return 0;
  if (count >= 0) lens.framePixels(HEAP32.subarray(data >> 2, (data >> 2) + count * 3), total,
                                   complete !== 0);
  return lens.recording ? 1 : 0;
});
// clang-format on

}  // namespace

bool recording = false;

void Note(int x, int y, COLORREF colour) {
  ++total;
  if (calls.size() >= kMaxCalls * 3) return;
  calls.push_back(x);
  calls.push_back(y);
  calls.push_back(static_cast<std::int32_t>(colour));
}

void FrameEnded(bool shown) {
  // Recording was on for the whole frame, or the page is told it was not.
  const int count = static_cast<int>(calls.size() / 3);
  const bool asked = skv_lens_frame(calls.data(), shown ? count : -1, static_cast<int>(total),
                                    recording ? 1 : 0) != 0;
  if (asked && calls.capacity() == 0) calls.reserve(4096);
  calls.clear();
  total = 0;
  recording = asked;
}

}  // namespace port::pixel_log
