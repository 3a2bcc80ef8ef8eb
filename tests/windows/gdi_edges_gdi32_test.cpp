// The drawing calls at their edges of tests/win32_orders.h on the real gdi32:
// what each returns and the pixels it leaves on a window DC.
#include <string>

#include "platform/win32.h"
#include "tests/win32_orders.h"
#include "tests/windows/check.h"
#include "tests/windows/test_window.h"

namespace {

using win32_orders::Draw;

SKIVORA_CASE(DrawingCallsAtTheirEdgesAreAsTheTableSays) {
  TestWindow window("Skivora GDI edges test", DefWindowProcA);
  for (const auto& c : win32_orders::GdiCases()) {
    HDC dc = GetDC(window.hwnd());
    BitBlt(dc, 0, 0, window.width(), window.height(), nullptr, 0, 0, WHITENESS);
    const DWORD result = win32_orders::Perform(dc, c);
    // Released: a second release finds nothing to release.
    if (c.what == Draw::ReleaseDC && ReleaseDC(window.hwnd(), dc) != 0)
      check.Fail(Str(c.name, ": released twice"));
    if (result != c.result)
      check.Fail(
          Str(c.name, " (", std::hex, c.colour, "): returned ", result, ", expected ", c.result));
    for (const auto& p : c.pixels) {
      const COLORREF got = GetPixel(dc, p.x, p.y);
      if (got != p.colour)
        check.Fail(Str(c.name, " (", std::hex, c.colour, "): pixel (", std::dec, p.x, ", ", p.y,
                       ") is ", std::hex, got, ", expected ", p.colour));
    }
    if (c.what != Draw::ReleaseDC) ReleaseDC(window.hwnd(), dc);
  }
}

}  // namespace
