// The Wayland host's table: one xdg-shell toplevel from wl_shm buffers.
#pragma once

#include "platform/port/host.h"

namespace port::wayland {

extern const host::Host kHost;

}  // namespace port::wayland
