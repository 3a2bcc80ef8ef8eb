// Pointer motion kept to the newest per window in Xlib's queue. A stopped
// program that the server then floods (80,000 moves) would otherwise read
// the whole backlog into the queue at once; Windows too keeps one pending move.
#pragma once

#include <X11/Xlib.h>

namespace port::host::x11 {

// Has the server send the window's motion as core events, which Xlib can
// merge as it queues them, rather than as XInput2 events, which it cannot:
// SDL asks for XI_Motion on the window and raw motion on the root, and uses
// neither here (touch and raw buttons stay asked for).
void MotionAsCoreEvents(Display* display, ::Window window, ::Window root);

// From now on a MotionNotify that follows one of the same window, buttons and
// child in the queue replaces it there.
void KeepNewestMotionOnly(Display* display);

}  // namespace port::host::x11
