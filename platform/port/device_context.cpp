// Device contexts over the window's surface, and the drawing calls on them.
// A DC has the defaults of a fresh window DC (system font, black text on an
// opaque white background, top-left alignment) and clips to the client area.
// The surface goes to the screen when the window's last DC is released, so
// the screen only ever shows whole frames.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "platform/port/host.h"
#include "platform/port/internal_api.h"
#include "platform/port/pixel_log.h"
#include "platform/port/port_state.h"
#include "platform/port/run_stats.h"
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

// The start and end of a blit's extent along one axis, clamped to int.
std::pair<int, int> Span(int start, int extent) {
  const auto from = static_cast<std::int64_t>(start);
  const auto [low, high] =
      extent < 0 ? std::pair{from + extent + 1, from + 1} : std::pair{from, from + extent};
  const auto clamp = [](std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  };
  return {clamp(low), clamp(high)};
}

// The 20 colours of the default palette, which a palette index (0x01 in the
// high byte) names on a DC that selects no palette of its own; measured
// under Wine.
constexpr std::array<COLORREF, 20> kDefaultPalette{
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
    0xC0C0C0, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF,
    0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};

// What a COLORREF with a high byte stands for on a window DC, as measured
// under Wine: a palette index (bit 0x01: the low 16 bits, past the palette
// black), else a colour-table index (0x10FF in the high word: a window has
// no colour table, so black), else the colour itself whatever the other bits
// (0x02, a palette-relative colour, among them).
[[gnu::noinline]] COLORREF ResolveColour(COLORREF c) {
  const DWORD high = c >> 24;
  if ((high & 0x01u) != 0) {
    const DWORD index = c & 0xFFFFu;
    return index < kDefaultPalette.size() ? kDefaultPalette[index] : 0;
  }
  if ((c >> 16) == 0x10FFu) return 0;
  return c & 0x00FFFFFFu;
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

}  // namespace

int OutstandingDCs() {
  return static_cast<int>(std::count_if(State().dcs.begin(), State().dcs.end(),
                                        [](const HDC__& dc) { return dc.window != nullptr; }));
}

HDC AcquireDC(HWND hwnd) {
  HWND__* window = LiveWindow(hwnd);
  if (window == nullptr) return nullptr;
  run_stats::NoteGetDC(OutstandingDCs());
  for (HDC__& dc : State().dcs) {
    if (dc.window == nullptr) {
      dc.window = hwnd;
      if (window->outstanding_dcs++ == 0) window->canvas.begin_frame();
      return &dc;
    }
  }
  run_stats::NoteFailedGetDC();
  return nullptr;
}

int ReleaseAcquiredDC(HWND /*hwnd*/, HDC hdc) {
  // The DC alone says which window it belongs to: Wine releases it whatever
  // window is named, none included (measured: ReleaseDC(NULL, dc) is 1).
  HWND__* window = Target(hdc);
  if (window == nullptr) {
    // A null DC is what a failed GetDC gave: releasing it is no mismatch.
    if (hdc != nullptr) run_stats::NoteUnmatchedRelease(hdc);
    return 0;
  }
  hdc->window = nullptr;
  if (--window->outstanding_dcs == 0) {
    // A frame that repeats the last one painted nothing: the picture is as it was.
    window->canvas.end_frame();
    pixel_log::FrameEnded(window->visible);
    if (window->visible) {
      (void)window->canvas.take_damage();
      host::Current().present(window->canvas.surface(), window->canvas.surface().changed_areas());
    }
    run_stats::NoteFrameEnded();
  }
  return 1;
}

bool FillClientWithBrush(HDC hdc, HBRUSH brush) {
  HWND__* window = Target(hdc);
  const auto* stock = kStockBrushes.data();
  if (window == nullptr || brush < stock || brush >= stock + kStockBrushes.size()) return false;
  if (!brush->hollow)
    window->canvas.fill(window->canvas.surface().bounds(), ToPixel(brush->colour));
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
  // A negative extent goes the other way from the start pixel, which it
  // keeps (measured under Wine: (50, 50, -20, -10) fills x 31-50, y 41-50).
  const auto [left, right] = port::Span(x, cx);
  const auto [top, bottom] = port::Span(y, cy);
  window->canvas.fill({left, top, right, bottom}, fill);
  return TRUE;
}

namespace port {
namespace {

[[gnu::always_inline]] inline COLORREF StorePixel(HDC hdc, int x, int y, COLORREF color) {
  HWND__* window = Target(hdc);
  if (window == nullptr) return CLR_INVALID;
  if ((color >> 24) != 0) [[unlikely]]
    color = ResolveColour(color);
  if (!window->canvas.plot(x, y, ToPixel(color))) return CLR_INVALID;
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
  if (port::pixel_log::recording) [[unlikely]]
    port::pixel_log::Note(x, y, color);
  if (port::trace_sink != nullptr) return port::TracedStorePixel(hdc, x, y, color);
  return port::StorePixel(hdc, x, y, color);
}

COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
  HWND__* window = port::Target(hdc);
  if (window == nullptr || !window->canvas.surface().bounds().contains(x, y)) return CLR_INVALID;
  return port::FromPixel(window->canvas.read(x, y));
}

BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR text, int length) {
  PORT_TRACE("TextOutA(%d,%d,%s,%d)", x, y,
             port::QuotedBytes(
                 {text, text != nullptr && length > 0 ? static_cast<std::size_t>(length) : 0u})
                 .c_str(),
             length);
  HWND__* window = port::Target(hdc);
  if (window == nullptr || length < 0) return FALSE;
  // No text is nothing to draw, and no failure (measured under Wine).
  if (text == nullptr) return TRUE;
  window->canvas.text(x, y, {text, static_cast<std::size_t>(length)}, port::kBlack, port::kWhite);
  return TRUE;
}
