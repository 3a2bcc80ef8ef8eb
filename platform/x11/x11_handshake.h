// The X connection setup, done by us on the server's socket so that every
// wait in it is bounded and a refusal's reason comes to us in the reply,
// and the connection then handed to libxcb as if it had done the setup.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace port::x11 {

// An authorisation to offer: its protocol's name and its data.
struct Cookie {
  std::string name;
  std::string data;
};

struct Greeting {
  enum class Outcome : std::uint8_t {
    Accepted,    // `setup` is the server's whole reply
    Refused,     // `reason` is the server's
    Silent,      // nothing came within the bound
    Unfinished,  // something came, then nothing within the bound
    NotX,        // what came is no X server's reply
    Closed,      // the connection ended or failed before the reply did
  };
  Outcome outcome = Outcome::Closed;
  std::string reason;
  std::vector<std::uint8_t> setup;
};

// Sends the setup request with `cookie` (none when its name is empty) on
// `fd` and reads the reply, giving up after `silence_ms` with nothing new.
Greeting Greet(int fd, const Cookie& cookie, std::uint32_t silence_ms);

// A libxcb connection on `fd`, whose setup `setup` (an accepted greeting's)
// has already been done; it owns `fd` from here on, whatever the outcome.
// Null when it cannot be made (errno says why).
xcb_connection_t* HandOver(int fd, std::span<const std::uint8_t> setup);

}  // namespace port::x11
