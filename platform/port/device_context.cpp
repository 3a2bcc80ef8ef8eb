// Device contexts over the window's surface, and the drawing calls on them.
// A DC has the defaults of a fresh window DC (system font, black text on an
// opaque white background, top-left alignment) and clips to the client area.
// The surface goes to the screen when the window's last DC is released, so
// the screen only ever shows whole frames.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "platform/port/host.h"
#include "platform/port/port_state.h"
#include "platform/port/text_cp932.h"
#include "platform/port/trace.h"

struct HBRUSH__ {
  COLORREF colour;
  bool hollow;
};

namespace port {
namespace {

constexpr std::array<HBRUSH__, 6> kStockBrushes{{
    {RGB(255, 255, 255), false},  // WHITE_BRUSH
    {RGB(192, 192, 192), false},  // LTGRAY_BRUSH
    {RGB(128, 128, 128), false},  // GRAY_BRUSH
    {RGB(64, 64, 64), false},     // DKGRAY_BRUSH
    {RGB(0, 0, 0), false},        // BLACK_BRUSH
    {RGB(0, 0, 0), true},         // NULL_BRUSH
}};

constexpr std::uint32_t ToPixel(COLORREF c) {
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

constexpr COLORREF FromPixel(std::uint32_t p) {
  return ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
}

// The window a DC draws on, or null when the handle is not a DC in use.
// The pool is part of the one PortState, which never moves: look it up once
// rather than on every pixel.
const std::uintptr_t kDcPool = reinterpret_cast<std::uintptr_t>(State().dcs.data());
constexpr std::uintptr_t kDcPoolBytes = sizeof(PortState::dcs);

// A handle is ours when its offset into the pool is one of the entries'.
// Both sizes are powers of two, so that is one mask: the bits above the pool
// and those within an entry must all be clear.
constexpr std::uintptr_t kNotAnEntry = ~(kDcPoolBytes - 1) | (sizeof(HDC__) - 1);
static_assert((kDcPoolBytes & (kDcPoolBytes - 1)) == 0 &&
              (sizeof(HDC__) & (sizeof(HDC__) - 1)) == 0);

HWND__* Target(HDC hdc) {
  // Compare addresses as integers: a foreign pointer is not part of the array.
  // Unsigned, so an address below the pool wraps to a large offset.
  const auto offset = reinterpret_cast<std::uintptr_t>(hdc) - kDcPool;
  if ((offset & kNotAnEntry) != 0) return nullptr;
  return hdc->window;
}

// What a long run is judged by: frames, and device contexts that are out
// when none should be. Trivially destructible, so that it can still be read
// while the process exits.
struct DcStats {
  std::uint64_t frames = 0;         // releases of a window's last DC
  int min_outstanding_at_get = -1;  // since the last stats write; -1: no GetDC
  std::uint32_t unmatched_releases = 0;
  std::uint32_t failed_gets = 0;
  bool exit_report_armed = false;
  // SKIVORA_STATS_FILE: rewritten in place a few times a second, so that a
  // soak can watch the process from outside without changing what it does.
  int stats_fd = -2;  // -2: not looked up yet, -1: off
  std::uint32_t stats_seq = 0;
  std::chrono::steady_clock::time_point last_write{};
};
DcStats dc_stats;

#ifdef SKIVORA_DC_CHECKS
void ReportDcsLeftAtExit() {
  const int left = OutstandingDCs();
  if (left != 0) std::fprintf(stderr, "skivora: %d device context(s) never released\n", left);
}
#endif

void ArmExitReport() {
#ifdef SKIVORA_DC_CHECKS
  if (dc_stats.exit_report_armed) return;
  // Registered after the port state exists, so it runs before that goes away.
  dc_stats.exit_report_armed = true;
  std::atexit(ReportDcsLeftAtExit);
#endif
}

void NoteUnmatchedRelease(HDC hdc) {
  ++dc_stats.unmatched_releases;
#ifdef SKIVORA_DC_CHECKS
  std::fprintf(stderr, "skivora: ReleaseDC of %p without a matching GetDC\n",
               static_cast<void*>(hdc));
  std::abort();
#else
  (void)hdc;
#endif
}

void WriteStatsNow() {
  const auto now = std::chrono::steady_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
  // Fixed width, so a rewrite covers the previous text exactly; the reader
  // takes a line only when its two sequence numbers agree.
  std::array<char, 192> line{};
  const int n =
      std::snprintf(line.data(), line.size(),
                    "seq=%010u t_ms=%012lld frames=%012llu outstanding_dcs=%04d min_at_getdc=%04d "
                    "unmatched_releases=%06u failed_getdc=%06u end=%010u\n",
                    dc_stats.stats_seq, static_cast<long long>(ms.count()),
                    static_cast<unsigned long long>(dc_stats.frames), OutstandingDCs(),
                    dc_stats.min_outstanding_at_get, dc_stats.unmatched_releases,
                    dc_stats.failed_gets, dc_stats.stats_seq);
  ++dc_stats.stats_seq;
  if (n > 0) (void)!pwrite(dc_stats.stats_fd, line.data(), static_cast<std::size_t>(n), 0);
  dc_stats.min_outstanding_at_get = -1;
  dc_stats.last_write = now;
}

// Written at the end of a frame, when no DC should be out; from a GetDC only
// when frames have stopped ending, so that a leaked DC still shows.
void MaybeWriteStats(bool frame_ended) {
  if (dc_stats.stats_fd == -2) {
    const char* path = std::getenv("SKIVORA_STATS_FILE");
    dc_stats.stats_fd = path != nullptr && path[0] != '\0'
                            ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                            : -1;
    if (dc_stats.stats_fd >= 0) WriteStatsNow();
    return;
  }
  if (dc_stats.stats_fd < 0) return;
  const auto period = std::chrono::milliseconds(frame_ended ? 250 : 1000);
  if (std::chrono::steady_clock::now() - dc_stats.last_write >= period) WriteStatsNow();
}

}  // namespace

int OutstandingDCs() {
  return static_cast<int>(std::count_if(State().dcs.begin(), State().dcs.end(),
                                        [](const HDC__& dc) { return dc.window != nullptr; }));
}

HDC AcquireDC(HWND hwnd) {
  HWND__* window = LiveWindow(hwnd);
  if (window == nullptr) return nullptr;
  ArmExitReport();
  const int outstanding = OutstandingDCs();
  if (dc_stats.min_outstanding_at_get < 0 || outstanding < dc_stats.min_outstanding_at_get) {
    dc_stats.min_outstanding_at_get = outstanding;
  }
  if (dc_stats.stats_fd != -1) MaybeWriteStats(false);
  for (HDC__& dc : State().dcs) {
    if (dc.window == nullptr) {
      dc.window = hwnd;
      ++window->outstanding_dcs;
      return &dc;
    }
  }
  ++dc_stats.failed_gets;
  return nullptr;
}

int ReleaseAcquiredDC(HWND hwnd, HDC hdc) {
  HWND__* window = Target(hdc);
  if (window == nullptr || window != hwnd) {
    // A null DC is what a failed GetDC gave: releasing it is no mismatch.
    if (hdc != nullptr) NoteUnmatchedRelease(hdc);
    return 0;
  }
  hdc->window = nullptr;
  if (--window->outstanding_dcs == 0) {
    ++dc_stats.frames;
    if (window->visible) {
      (void)window->surface.take_damage();
      host::Present(window->surface, window->surface.changed_areas());
    }
    MaybeWriteStats(true);
  }
  return 1;
}

bool FillClientWithBrush(HDC hdc, HBRUSH brush) {
  HWND__* window = Target(hdc);
  const auto* stock = kStockBrushes.data();
  if (window == nullptr || brush < stock || brush >= stock + kStockBrushes.size()) return false;
  if (!brush->hollow) window->surface.fill(window->surface.bounds(), ToPixel(brush->colour));
  return true;
}

}  // namespace port

HDC WINAPI GetDC(HWND hwnd) {
  PORT_TRACE("GetDC()");
  return port::AcquireDC(hwnd);
}

int WINAPI ReleaseDC(HWND hwnd, HDC hdc) {
  PORT_TRACE("ReleaseDC()");
  return port::ReleaseAcquiredDC(hwnd, hdc);
}

HGDIOBJ WINAPI GetStockObject(int object) {
  PORT_TRACE("GetStockObject(%d)", object);
  if (object < 0 || static_cast<std::size_t>(object) >= port::kStockBrushes.size()) return nullptr;
  return const_cast<HBRUSH__*>(&port::kStockBrushes[static_cast<std::size_t>(object)]);
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  PORT_TRACE("BitBlt(%d,%d,%d,%d,0x%08X)", x, y, cx, cy, rop);
  (void)hdcSrc;
  (void)x1;
  (void)y1;
  HWND__* window = port::Target(hdc);
  if (window == nullptr) return FALSE;
  // Only the raster operations that need no source and no brush.
  std::uint32_t fill = 0;
  if (rop == WHITENESS) {
    fill = port::kWhite;
  } else if (rop == BLACKNESS) {
    fill = port::kBlack;
  } else {
    return FALSE;
  }
  const auto right = static_cast<std::int64_t>(x) + cx;
  const auto bottom = static_cast<std::int64_t>(y) + cy;
  window->surface.fill({x, y, static_cast<int>(std::min<std::int64_t>(right, INT32_MAX)),
                        static_cast<int>(std::min<std::int64_t>(bottom, INT32_MAX))},
                       fill);
  return TRUE;
}

namespace port {
namespace {

[[gnu::always_inline]] inline COLORREF StorePixel(HDC hdc, int x, int y, COLORREF color) {
  HWND__* window = Target(hdc);
  if (window == nullptr) return CLR_INVALID;
  if (!window->surface.plot(x, y, ToPixel(color))) return CLR_INVALID;
  return color & 0x00FFFFFFu;
}

[[gnu::noinline]] COLORREF TracedStorePixel(HDC hdc, int x, int y, COLORREF color) {
  TraceCall("SetPixel(%d,%d,0x%06X)", x, y, color);
  return StorePixel(hdc, x, y, color);
}

}  // namespace
}  // namespace port

// Called once per pixel: the trace goes through a tail call of its own, so
// that the untraced path saves no registers for it.
COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
  if (port::trace_sink != nullptr) return port::TracedStorePixel(hdc, x, y, color);
  return port::StorePixel(hdc, x, y, color);
}

COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
  HWND__* window = port::Target(hdc);
  if (window == nullptr || !window->surface.bounds().contains(x, y)) return CLR_INVALID;
  return port::FromPixel(window->surface.at(x, y));
}

BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR text, int length) {
  PORT_TRACE("TextOutA(%d,%d,%s,%d)", x, y,
             port::QuotedBytes(
                 {text, text != nullptr && length > 0 ? static_cast<std::size_t>(length) : 0u})
                 .c_str(),
             length);
  HWND__* window = port::Target(hdc);
  if (window == nullptr || text == nullptr || length < 0) return FALSE;
  port::DrawTextCp932(window->surface, x, y, {text, static_cast<std::size_t>(length)}, port::kBlack,
                      port::kWhite);
  return TRUE;
}
