// Start-up's traffic, passed on by us. libxcb reads a packet's first 32
// bytes and then waits, in poll with no deadline, for the rest of it, in
// every call that reads (a reply, an event, a flush while input waits): a
// server that stops inside a reply longer than that would hang start-up
// whatever deadline our own waits have. So until start-up ends libxcb's
// descriptor is one end of a socket pair, whose other end only ever holds
// whole packets for it; we gather them from the server with waits of our
// own. Once nothing is half passed either way, the server's socket takes
// the pair's place under libxcb, as the handshake's socket did after the
// setup.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/x11/x11_state.h"

namespace port::x11 {

namespace {

constexpr std::size_t kHead = 32;
constexpr std::uint8_t kError = 0;
constexpr std::uint8_t kReply = 1;
constexpr std::uint8_t kGenericEvent = 35;

Relay& r = x.relay;

int LibxcbEnd() {
  return xcb_get_file_descriptor(x.connection);
}

// The server answers in our byte order (the setup request said ours).
template <typename T>
T Field(const std::uint8_t* packet, std::size_t offset) {
  T value{};
  std::memcpy(&value, packet + offset, sizeof value);
  return value;
}

// A packet's length as libxcb frames it: a reply, and an event of the
// generic kind (sent or not), carry 4-byte units beyond the 32 bytes.
std::size_t PacketBytes(const std::uint8_t* head) {
  if (head[0] != kReply && (head[0] & 0x7F) != kGenericEvent) return kHead;
  return kHead + std::size_t{4} * Field<std::uint32_t>(head, 4);
}

bool Answers(const std::uint8_t* packet, unsigned sequence) {
  return (packet[0] == kReply || packet[0] == kError) &&
         Field<std::uint16_t>(packet, 2) == static_cast<std::uint16_t>(sequence);
}

std::size_t Unread(int fd) {
  int bytes = 0;
  return ioctl(fd, FIONREAD, &bytes) == 0 ? static_cast<std::size_t>(std::max(bytes, 0)) : 0;
}

// Enough room each way for the largest packet and for what libxcb writes
// between two flushes of ours (the window's properties, its icons among
// them); the kernel doubles what is asked, up to what it allows.
bool Roomy(int fd, std::size_t& room) {
  int asked = static_cast<int>(Relay::kBatch + Relay::kMostPacket);
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &asked, sizeof asked);
  int got = 0;
  socklen_t size = sizeof got;
  if (getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &got, &size) != 0) return false;
  // The kernel counts its own bookkeeping against the buffer too.
  const std::size_t usable = static_cast<std::size_t>(got) / 8 * 7;
  room = std::min(room == 0 ? usable : room, usable);
  return usable >= Relay::kBatch + Relay::kMostPacket;
}

// libxcb is told the connection ended, after the whole packets before the
// end: it then fails as on a server that closed.
void TellLibxcbOnceEmpty() {
  if (r.server_done && r.whole == 0 && !r.libxcb_told) {
    shutdown(r.ours, SHUT_WR);
    r.libxcb_told = true;
  }
}

void ServerDone() {
  r.server_done = true;
  // Nothing half gathered reaches libxcb.
  r.gathered = r.whole;
  TellLibxcbOnceEmpty();
}

// The whole packets, at once, into a pair libxcb has read to the end: they
// then fit, and libxcb never meets a packet whose rest is not there.
bool HandOverWhole() {
  if (r.whole == 0 || LibxcbHasUnread()) return false;
  ssize_t n = 0;
  do n = send(r.ours, r.in.data(), r.whole, MSG_DONTWAIT | MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  if (n < 0 && errno == EAGAIN) return false;
  if (n != static_cast<ssize_t>(r.whole)) {
    // Cannot happen with the room Roomy proved; if it did, libxcb would
    // wait for the rest of a packet for ever: a lost connection instead.
    r.whole = 0;
    ServerDone();
    return true;
  }
  std::memmove(r.in.data(), r.in.data() + r.whole, r.gathered - r.whole);
  r.gathered -= r.whole;
  r.whole = 0;
  return true;
}

// What the packet being gathered still lacks (its head first).
std::size_t Missing() {
  const std::size_t part = r.gathered - r.whole;
  if (part < kHead) return kHead - part;
  return PacketBytes(r.in.data() + r.whole) - part;
}

}  // namespace

bool StartRelay() {
  const int libxcb = LibxcbEnd();
  // The pair's end takes the lowest descriptor, which libxcb's is once the
  // server's socket has moved: three beside the standard ones at most.
  const int server = fcntl(libxcb, F_DUPFD_CLOEXEC, 0);
  if (server < 0) return false;
  close(libxcb);
  int pair[2] = {-1, -1};
  std::size_t room = 0;
  const bool made = socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) == 0;
  const bool ready = made && Roomy(pair[0], room) && Roomy(pair[1], room) &&
                     (pair[0] == libxcb || dup3(pair[0], libxcb, O_CLOEXEC) == libxcb);
  if (!ready) {
    if (made) {
      if (pair[0] != libxcb) close(pair[0]);
      close(pair[1]);
    }
    // The server's socket back where libxcb reads it.
    dup3(server, libxcb, O_CLOEXEC);
    close(server);
    return false;
  }
  if (pair[0] != libxcb) close(pair[0]);
  r.server = server;
  r.ours = pair[1];
  r.room = room;
  return true;
}

bool Relaying() {
  return r.server >= 0;
}

int ServerSocket() {
  return Relaying() ? r.server : LibxcbEnd();
}

bool PassRequests() {
  for (;;) {
    if (r.out_begin < r.out_end) {
      iovec part{r.out.data() + r.out_begin, r.out_end - r.out_begin};
      msghdr message{};
      message.msg_iov = &part;
      message.msg_iovlen = 1;
      alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * 16)> control{};
      if (r.fd_count > 0) {
        message.msg_control = control.data();
        message.msg_controllen = CMSG_SPACE(sizeof(int) * r.fd_count);
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * r.fd_count);
        std::memcpy(CMSG_DATA(header), r.fds.data(), sizeof(int) * r.fd_count);
      }
      const ssize_t n = sendmsg(r.server, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return false;
      // The descriptors went with the first of these bytes, before the
      // request that names them, as the server takes them.
      for (std::size_t i = 0; i < r.fd_count; ++i) close(r.fds[i]);
      r.fd_count = 0;
      if (n < 0) {
        // The server is gone; its socket says so to the reading side.
        r.out_begin = r.out_end = 0;
        ServerDone();
        return true;
      }
      r.out_begin += static_cast<std::size_t>(n);
      continue;
    }
    r.out_begin = r.out_end = 0;
    iovec all{r.out.data(), r.out.size()};
    msghdr message{};
    message.msg_iov = &all;
    message.msg_iovlen = 1;
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * 16)> control{};
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    const ssize_t n = recvmsg(r.ours, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    r.out_end = static_cast<std::size_t>(n);
    for (cmsghdr* h = CMSG_FIRSTHDR(&message); h != nullptr; h = CMSG_NXTHDR(&message, h)) {
      if (h->cmsg_level != SOL_SOCKET || h->cmsg_type != SCM_RIGHTS) continue;
      const std::size_t count = (h->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t i = 0; i < count; ++i) {
        const int fd =
            Field<int>(reinterpret_cast<const std::uint8_t*>(CMSG_DATA(h)), i * sizeof(int));
        if (r.fd_count < r.fds.size())
          r.fds[r.fd_count++] = fd;
        else
          close(fd);
      }
    }
  }
}

bool PassReplies(std::optional<unsigned> until) {
  bool moved = HandOverWhole();
  bool answered = false;
  while (!r.server_done && !answered && r.whole < Relay::kBatch) {
    const std::size_t missing = Missing();
    if (r.gathered + missing > r.in.size()) {
      // Longer than any packet start-up asks for, and than the pair takes.
      ServerDone();
      return true;
    }
    // Never past the packet's end: what is not gathered stays on the
    // server's socket, for libxcb once it reads there.
    const ssize_t n = recv(r.server, r.in.data() + r.gathered, missing, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    moved = true;
    if (n <= 0) {
      ServerDone();
      break;
    }
    r.gathered += static_cast<std::size_t>(n);
    if (r.gathered - r.whole >= kHead && Missing() == 0) {
      answered = until.has_value() && Answers(r.in.data() + r.whole, *until);
      r.whole = r.gathered;
    }
  }
  moved = HandOverWhole() || moved;
  TellLibxcbOnceEmpty();
  return moved;
}

bool LibxcbHasUnread() {
  return Unread(LibxcbEnd()) > 0;
}

bool RepliesIdle() {
  return r.gathered == 0 && !LibxcbHasUnread();
}

void EndRelay() {
  if (!Relaying()) return;
  // The pair's end closes with this: it holds nothing unread.
  dup3(r.server, LibxcbEnd(), O_CLOEXEC);
  close(r.server);
  close(r.ours);
  for (std::size_t i = 0; i < r.fd_count; ++i) close(r.fds[i]);
  r.server = r.ours = -1;
  r.room = r.whole = r.gathered = r.out_begin = r.out_end = r.fd_count = 0;
  r.server_done = r.libxcb_told = false;
}

}  // namespace port::x11
