// The desktop hosts' clock: CLOCK_MONOTONIC, as MSG::time and every
// deadline of theirs read it.
#pragma once

#include <cstdint>

namespace port::desktop {

// Milliseconds of CLOCK_MONOTONIC, wrapping as MSG::time does.
std::uint32_t Milliseconds();

}  // namespace port::desktop
