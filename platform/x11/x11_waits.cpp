// Waiting on the server. Until the window shows its first frame every wait
// is a poll with a deadline: a server that sends nothing for the bound is
// given up with one line. After that a wait is libxcb's own, as any
// client's.
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/desktop/clock.h"
#include "platform/desktop/printable.h"
#include "platform/x11/x11_state.h"

namespace port::x11 {

namespace {

using desktop::Deadline;
using desktop::kSilenceMs;

int Socket() {
  return xcb_get_file_descriptor(x.connection);
}

[[noreturn]] void GiveUp() {
  std::fprintf(stderr,
               "skivora: the X server (DISPLAY=%s) sent nothing for %u s while %s; gave up\n",
               ShownDisplay().c_str(), static_cast<unsigned>(kSilenceMs / 1000), x.starting);
  _exit(1);
}

}  // namespace

std::string ShownDisplay() {
  const char* display = std::getenv("DISPLAY");
  return printable::Echo(display != nullptr ? display : "", 40);
}

void ArmStartupBound(const char* doing) {
  x.starting = doing;
}

void DisarmStartupBound() {
  x.starting = nullptr;
}

bool StartupBoundArmed() {
  return x.starting != nullptr;
}

void Flush() {
  if (x.starting != nullptr && !desktop::WaitWritable(Socket(), Deadline::In(kSilenceMs))) GiveUp();
  xcb_flush(x.connection);
}

std::size_t SendableAtOnce() {
  // A socket that polls writable has at least a quarter of its buffer
  // free (TCP a third); an eighth leaves room for the kernel's overhead.
  int buffer = 0;
  socklen_t size = sizeof buffer;
  if (getsockopt(Socket(), SOL_SOCKET, SO_SNDBUF, &buffer, &size) != 0) buffer = 0;
  constexpr std::size_t kLeast = 4096;
  return std::max(kLeast, static_cast<std::size_t>(buffer) / 8);
}

void* WaitReply(unsigned sequence, xcb_generic_error_t** error) {
  void* reply = nullptr;
  xcb_generic_error_t* e = nullptr;
  if (x.starting == nullptr) {
    reply = xcb_wait_for_reply(x.connection, sequence, &e);
  } else {
    Flush();
    // Each thing the server sends starts the bound again: a slow server
    // answers, a stopped one not.
    while (xcb_poll_for_reply(x.connection, sequence, &reply, &e) == 0)
      if (!desktop::WaitReadable(Socket(), Deadline::In(kSilenceMs))) GiveUp();
    // Events may have come with the reply.
    x.maybe_readable = true;
  }
  if (error != nullptr)
    *error = e;
  else
    std::free(e);
  return reply;
}

xcb_generic_error_t* CheckRequest(xcb_void_cookie_t cookie) {
  // Once a reply to a later request is in, the request's error is too:
  // libxcb's check then has nothing left to wait for.
  if (x.starting != nullptr) Settle();
  return xcb_request_check(x.connection, cookie);
}

void Settle() {
  std::free(WaitReply(xcb_get_input_focus(x.connection).sequence));
}

xcb_atom_t InternAtom(const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(x.connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  auto* reply = static_cast<xcb_intern_atom_reply_t*>(WaitReply(cookie.sequence));
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

void ExitIfLost() {
  if (x.connection == nullptr || xcb_connection_has_error(x.connection) == 0) return;
  std::fprintf(stderr, "skivora: lost the connection to the X server (DISPLAY=%s)\n",
               ShownDisplay().c_str());
  _exit(1);
}

}  // namespace port::x11
