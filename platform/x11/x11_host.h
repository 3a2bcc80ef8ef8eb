// The X11 host's table: one window on one XCB connection.
#pragma once

#include "platform/port/host.h"

namespace port::x11 {

extern const host::Host kHost;

}  // namespace port::x11
