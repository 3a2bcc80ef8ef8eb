// Which desktop host the Linux program uses, chosen once at start the way
// GTK and Qt choose: SKIVORA_HOST=x11 or wayland forces one; else a
// WAYLAND_DISPLAY that connects is Wayland's, else DISPLAY is X11's.
#pragma once

#include "platform/port/host.h"

namespace port::desktop {

// The connected host; or, after one line on stderr saying what was tried,
// the null host, on which no window opens.
const host::Host& ChooseHost();

}  // namespace port::desktop
