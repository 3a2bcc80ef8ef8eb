// The SetPixel calls of each frame, in the order the program made them, for
// the browser page's lens: what it numbers and lists comes from the calls the
// port received, not from the program. Only the browser build compiles the
// hooks in (SKIVORA_PIXEL_LOG); there they cost one test of `recording` per
// call, and the page turns recording on only while it shows the lens.
#pragma once

#include "platform/win32.h"

namespace port::pixel_log {

// Set at the end of each frame from what the page asks for.
extern bool recording;

// One SetPixel call, whatever became of it (off the client area too).
void Note(int x, int y, COLORREF colour);

// The window's frame is over: hands its calls to the page before the
// present when the frame is shown, and starts the next frame's afresh.
void FrameEnded(bool shown);

}  // namespace port::pixel_log
