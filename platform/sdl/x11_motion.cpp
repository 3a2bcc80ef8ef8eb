#include "platform/sdl/x11_motion.h"

// The queue's tail, for merging in place, is only in Xlib's own header.
#include <X11/Xlibint.h>
#include <X11/extensions/XInput2.h>

namespace port::host::x11 {

namespace {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);
WireToEvent xlib_motion = nullptr;  // Xlib's own conversion

bool SameStream(const XMotionEvent& a, const XMotionEvent& b) {
  return a.window == b.window && a.state == b.state && a.subwindow == b.subwindow &&
         a.same_screen == b.same_screen && a.root == b.root;
}

// Xlib queues the event when this returns True, and drops it for a merge
// when it returns False.
Bool MergeMotion(Display* display, XEvent* event, xEvent* wire) {
  if (xlib_motion(display, event, wire) == 0) return False;
  _XQEvent* tail = display->tail;
  if (tail == nullptr || tail->event.type != MotionNotify ||
      !SameStream(tail->event.xmotion, event->xmotion)) {
    return True;
  }
  tail->event = *event;
  return False;
}

void Deselect(Display* display, ::Window window, int event_type) {
  int count = 0;
  XIEventMask* masks = XIGetSelectedEvents(display, window, &count);
  if (masks == nullptr) return;
  for (int i = 0; i < count; ++i) {
    if (masks[i].mask_len * 8 <= event_type || !XIMaskIsSet(masks[i].mask, event_type)) continue;
    unsigned char& bits = masks[i].mask[event_type >> 3];
    bits = static_cast<unsigned char>(bits & ~(1u << (event_type & 7)));
    XISelectEvents(display, window, &masks[i], 1);
  }
  XFree(masks);
}

int IgnoreError(Display* /*display*/, XErrorEvent* /*error*/) {
  return 0;
}

}  // namespace

void MotionAsCoreEvents(Display* display, ::Window window, ::Window root) {
  int opcode = 0;
  int event = 0;
  int error = 0;
  if (XQueryExtension(display, "XInputExtension", &opcode, &event, &error) == 0) return;
  // A server with XInput older than 2.0 refuses the requests: that is no
  // reason for Xlib's default handler to end the process.
  XSync(display, False);
  XErrorHandler previous = XSetErrorHandler(IgnoreError);
  Deselect(display, window, XI_Motion);
  Deselect(display, root, XI_RawMotion);
  XSync(display, False);
  XSetErrorHandler(previous);
}

void KeepNewestMotionOnly(Display* display) {
  if (xlib_motion != nullptr) return;
  xlib_motion = XESetWireToEvent(display, MotionNotify, MergeMotion);
  if (xlib_motion == nullptr) XESetWireToEvent(display, MotionNotify, nullptr);
}

}  // namespace port::host::x11
