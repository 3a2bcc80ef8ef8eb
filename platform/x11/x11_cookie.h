// The authorisation libxcb would offer on a connection: the best cookie
// XAUTHORITY holds for it, made into what goes into the setup request.
#pragma once

#include <string>

#include "platform/x11/x11_handshake.h"

namespace port::x11 {

// For display `number` over the connected socket `fd`; an empty name when
// there is none to offer.
Cookie CookieFor(int fd, int number);

// What a refusal's line says of the cookie: where the one offered came
// from, or why none was.
std::string CookieNote(const Cookie& offered);

}  // namespace port::x11
