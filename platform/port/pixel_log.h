// The SetPixel calls of each frame, in the order the program made them, for
// a host that wants them (Host::frame_pixels: the page's lens numbers and
// lists what the port received, not what the program meant). Recording costs
// one test per call, and is on only while the host's last answer asked for it.
#pragma once

#include "platform/win32.h"

namespace port::pixel_log {

// Whether this frame's calls are being kept.
inline bool recording = false;

// One SetPixel call, whatever became of it (off the client area too).
void Note(int x, int y, COLORREF colour);

// The window's frame is over: hands its calls to the host before the present
// when the frame is shown, and starts the next frame's afresh.
void FrameEnded(bool shown);

}  // namespace port::pixel_log
