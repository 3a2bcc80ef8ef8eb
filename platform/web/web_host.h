// The browser host's table: the page (index.html, host.js) as the window.
#pragma once

#include "platform/port/host.h"

namespace port::web {

extern const host::Host kHost;

}  // namespace port::web
