// Waiting on the server. Until the window shows its first frame every wait
// is a poll with a deadline: a server that sends nothing for the bound is
// given up with one line. Meanwhile the relay (x11_relay.cpp) stands
// between libxcb and the server where descriptors allow, as libxcb would
// otherwise wait, with no deadline, for the rest of a packet it has begun.
// After that a wait is libxcb's own, as any client's.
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

[[noreturn]] void GiveUp() {
  std::fprintf(stderr,
               "skivora: the X server (DISPLAY=%s) sent nothing for %u s while %s; gave up\n",
               ShownDisplay().c_str(), static_cast<unsigned>(kSilenceMs / 1000), x.starting);
  _exit(1);
}

// Everything libxcb wrote, with the server, each wait bounded.
void SendAll() {
  while (!PassRequests())
    if (!desktop::WaitWritable(ServerSocket(), Deadline::In(kSilenceMs))) GiveUp();
}

// Each thing the server sends starts the bound again: a slow server
// answers, a stopped one not.
void* WaitStarting(unsigned sequence, xcb_generic_error_t** error) {
  void* reply = nullptr;
  while (xcb_poll_for_reply(x.connection, sequence, &reply, error) == 0) {
    // libxcb reads no more than its buffer holds at a time.
    if (Relaying() && (LibxcbHasUnread() || PassReplies(sequence))) continue;
    if (!desktop::WaitReadable(ServerSocket(), Deadline::In(kSilenceMs))) GiveUp();
  }
  return reply;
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
  if (Relaying()) {
    Flush();
    // libxcb has read all it was given and nothing is half gathered once
    // it has the answer to a request of now: nothing comes after that.
    if (!RepliesIdle()) Settle();
    EndRelay();
    x.maybe_readable = true;
  }
  x.starting = nullptr;
}

bool StartupBoundArmed() {
  return x.starting != nullptr;
}

void Flush() {
  if (x.starting == nullptr) {
    xcb_flush(x.connection);
  } else if (!Relaying()) {
    if (!desktop::WaitWritable(ServerSocket(), Deadline::In(kSilenceMs))) GiveUp();
    xcb_flush(x.connection);
  } else {
    // libxcb's write into the pair must find room: libxcb would wait for
    // it with no deadline.
    SendAll();
    xcb_flush(x.connection);
    SendAll();
  }
}

std::size_t SendableAtOnce() {
  // Relaying, libxcb writes into the pair, and polls it for room first,
  // with no deadline: a Unix socket polls writable while no more than a
  // quarter of its buffer is taken. An eighth leaves room for libxcb's
  // own buffer beside it.
  if (Relaying()) return x.relay.room / 8;
  // A socket that polls writable has at least a quarter of its buffer
  // free (TCP a third); an eighth leaves room for the kernel's overhead.
  int buffer = 0;
  socklen_t size = sizeof buffer;
  if (getsockopt(ServerSocket(), SOL_SOCKET, SO_SNDBUF, &buffer, &size) != 0) buffer = 0;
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
    reply = WaitStarting(sequence, &e);
    // Events may have come with the reply.
    x.maybe_readable = true;
  }
  if (error != nullptr)
    *error = e;
  else
    std::free(e);
  return reply;
}

bool AwaitInput(const desktop::Deadline& deadline) {
  Flush();
  if (Relaying() && (LibxcbHasUnread() || PassReplies())) return true;
  return desktop::WaitReadable(ServerSocket(), deadline);
}

void PassInput() {
  if (Relaying()) PassReplies();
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
