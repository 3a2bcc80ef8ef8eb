// Reaching the X server: the socket DISPLAY names, opened by us so that a
// failure says what failed; the handshake, its reason for a refusal kept for
// our own line; and the bound on every wait while starting.
#include <X11/X.h>
#include <X11/Xauth.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
// The kernel's tcp_info, which counts the bytes a connection received.
#include <linux/tcp.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcbext.h>

#include <array>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/desktop/printable.h"
#include "platform/x11/x11_state.h"

namespace port::x11 {

namespace {

// A server that sends nothing for this long while the program starts is
// given up: it takes the connection and never answers, or it stopped.
constexpr unsigned kSilenceSeconds = 5;

// What the alarm says; formatted before it is armed, written from the handler.
std::array<char, 320> give_up_line{};
std::size_t give_up_length = 0;
std::array<char, 320> garbage_line{};  // the same, when what answers is no X server
std::size_t garbage_length = 0;
int handshake_socket = -1;        // while the handshake runs: whether anything came
int real_stderr = STDERR_FILENO;  // while the handshake's stderr goes to our file
bool bound_armed = false;

std::string DisplayName() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr ? display : "";
}

// DISPLAY as the messages show it: escaped and cut short, so that a long or
// binary value can neither flood the terminal nor drive it.
std::string Shown(const std::string& value) {
  return printable::Echo(value, 40);
}

std::size_t Keep(const std::string& line, std::array<char, 320>& into) {
  const std::size_t n = std::min(line.size(), into.size() - 2);
  std::memcpy(into.data(), line.data(), n);
  into[n] = '\n';
  return n + 1;
}

// A server that sent something during the handshake but not enough to be an
// X server's reply is not one; over TCP the kernel counts what came.
bool SentAnything(int fd) {
  tcp_info info{};
  socklen_t size = sizeof info;
  return fd >= 0 && getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
         info.tcpi_bytes_received > 0;
}

void GiveUp(int /*signal*/) {
  if (SentAnything(handshake_socket)) {
    const ssize_t written = write(real_stderr, garbage_line.data(), garbage_length);
    (void)written;
    _exit(1);
  }
  const ssize_t written = write(real_stderr, give_up_line.data(), give_up_length);
  (void)written;
  _exit(1);
}

void Arm(const std::string& line) {
  give_up_length = Keep(line, give_up_line);
  garbage_length = Keep("skivora: the window cannot be opened (DISPLAY=" + Shown(DisplayName()) +
                            ": what answers there does not speak the X protocol; its reply to "
                            "the handshake never completes)",
                        garbage_line);
  struct sigaction action = {};
  action.sa_handler = GiveUp;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  bound_armed = true;
  alarm(kSilenceSeconds);
}

std::string OutOfDescriptors() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  return "DISPLAY=" + Shown(DisplayName()) +
         ": no file descriptor left to connect with (ulimit -n " + std::to_string(limit.rlim_cur) +
         ")";
}

bool NoDescriptors(int error) {
  return error == EMFILE || error == ENFILE;
}

// A Unix socket: the abstract name first, as libxcb tries it, then the file.
int ConnectUnix(int number, int& error) {
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  for (const bool abstract : {true, false}) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      error = errno;
      return -1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    std::memcpy(address.sun_path + offset, path.c_str(), path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                               path.size() + (abstract ? 0 : 1));
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return fd;
    error = errno;
    close(fd);
    if (NoDescriptors(error)) return -1;
  }
  return -1;
}

// TCP, with the connection's own wait bounded too (a host that drops the
// packets never refuses).
int ConnectTcp(const std::string& host, int number, int& error, bool& timed_out) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(6000 + number);
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) {
    error = EHOSTUNREACH;
    return -1;
  }
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      error = errno;
      if (NoDescriptors(error)) break;
      continue;
    }
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      const int ready = poll(&p, 1, static_cast<int>(kSilenceSeconds * 1000));
      int status = 0;
      socklen_t size = sizeof status;
      if (ready == 0) {
        timed_out = true;
        status = ETIMEDOUT;
      } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &status, &size) != 0) {
        status = errno;
      }
      if (status != 0) {
        error = status;
        close(fd);
        fd = -1;
        continue;
      }
    } else if (errno != 0 && errno != EINPROGRESS && errno != EISCONN) {
      // connect() failed at once.
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  freeaddrinfo(found);
  return fd;
}

// The cookie XAUTHORITY holds for this display, found as Xlib and libxcb
// find it: by the host's name for a local display, by address otherwise.
struct Cookie {
  std::string name;
  std::string data;
};

Cookie FindCookie(const sockaddr_storage& peer, bool local, int number) {
  std::array<char, 256> host{};
  std::string address;
  unsigned short family = FamilyLocal;
  if (local ||
      (peer.ss_family == AF_INET &&
       reinterpret_cast<const sockaddr_in&>(peer).sin_addr.s_addr == htonl(INADDR_LOOPBACK))) {
    gethostname(host.data(), host.size() - 1);
    address = host.data();
  } else if (peer.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(peer);
    family = FamilyInternet;
    address.assign(reinterpret_cast<const char*>(&in.sin_addr), 4);
  } else if (peer.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(peer);
    family = FamilyInternet6;
    address.assign(reinterpret_cast<const char*>(&in6.sin6_addr), 16);
  }
  const std::string display = std::to_string(number);
  char type[] = "MIT-MAGIC-COOKIE-1";
  char* types[] = {type};
  int lengths[] = {static_cast<int>(sizeof type - 1)};
  Xauth* auth = XauGetBestAuthByAddr(family, static_cast<unsigned short>(address.size()),
                                     address.data(), static_cast<unsigned short>(display.size()),
                                     display.data(), 1, types, lengths);
  Cookie cookie;
  if (auth != nullptr) {
    cookie.name.assign(auth->name, auth->name_length);
    cookie.data.assign(auth->data, auth->data_length);
    XauDisposeAuth(auth);
  }
  return cookie;
}

// libxcb writes a server's reason for refusing to stderr itself, with no
// newline. It goes to a file of ours instead, to become part of our line.
// With no descriptor to spare, the handshake goes as it is.
xcb_connection_t* Handshake(int fd, xcb_auth_info_t* auth, std::string& reason) {
  const int saved = dup(STDERR_FILENO);
  const int capture = saved >= 0 ? memfd_create("skivora-reason", MFD_CLOEXEC) : -1;
  if (capture >= 0) {
    real_stderr = saved;
    dup2(capture, STDERR_FILENO);
  }
  handshake_socket = fd;
  xcb_connection_t* connection = xcb_connect_to_fd(fd, auth);
  handshake_socket = -1;
  if (capture >= 0) {
    std::array<char, 256> text{};
    const ssize_t n = pread(capture, text.data(), text.size() - 1, 0);
    if (n > 0) reason.assign(text.data(), static_cast<std::size_t>(n));
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
    dup2(saved, STDERR_FILENO);
    real_stderr = STDERR_FILENO;
    close(capture);
  }
  if (saved >= 0) close(saved);
  return connection;
}

// The setup as a server sends it: something else (a server of another
// protocol) can look like one to libxcb.
bool SetupIsSound(const xcb_setup_t* setup) {
  if (setup == nullptr || setup->status != 1 || setup->protocol_major_version != 11 ||
      setup->roots_len == 0)
    return false;
  const auto* end = reinterpret_cast<const char*>(setup) + 8 + std::size_t{setup->length} * 4;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < setup->roots_len; ++i, xcb_screen_next(&screens)) {
    if (reinterpret_cast<const char*>(screens.data) + sizeof(xcb_screen_t) > end) return false;
    xcb_depth_iterator_t depths = xcb_screen_allowed_depths_iterator(screens.data);
    for (; depths.rem > 0; xcb_depth_next(&depths)) {
      if (reinterpret_cast<const char*>(depths.data) + sizeof(xcb_depth_t) > end) return false;
      const auto* last = reinterpret_cast<const char*>(xcb_depth_visuals(depths.data) +
                                                       xcb_depth_visuals_length(depths.data));
      if (last > end) return false;
    }
  }
  return true;
}

}  // namespace

void ArmStartupBound(const char* doing) {
  Arm("skivora: the X server (DISPLAY=" + Shown(DisplayName()) + ") sent nothing for " +
      std::to_string(kSilenceSeconds) + " s while " + doing + "; gave up");
}

void DisarmStartupBound() {
  alarm(0);
  bound_armed = false;
  signal(SIGALRM, SIG_DFL);
}

bool StartupBoundArmed() {
  return bound_armed;
}

void* WaitReply(unsigned sequence, xcb_generic_error_t** error) {
  // Each reply re-arms the bound: a slow server answers, a stopped one not.
  if (bound_armed) alarm(kSilenceSeconds);
  xcb_generic_error_t* e = nullptr;
  void* reply = xcb_wait_for_reply(x.connection, sequence, &e);
  if (error != nullptr)
    *error = e;
  else
    std::free(e);
  return reply;
}

xcb_generic_error_t* CheckRequest(xcb_void_cookie_t cookie) {
  if (bound_armed) alarm(kSilenceSeconds);
  return xcb_request_check(x.connection, cookie);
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
               Shown(DisplayName()).c_str());
  _exit(1);
}

host::Reach Connect(std::string& why) {
  const std::string name = DisplayName();
  if (name.empty()) return host::Reach::NotNamed;
  char* host = nullptr;
  int number = 0;
  int screen = 0;
  if (xcb_parse_display(name.c_str(), &host, &number, &screen) == 0) {
    why = "DISPLAY=" + Shown(name) + " is not a display name (host:number.screen)";
    return host::Reach::Failed;
  }
  const std::string host_name = host != nullptr ? host : "";
  std::free(host);
  const bool local = host_name.empty() || host_name == "unix";
  int error = 0;
  bool timed_out = false;
  const int fd =
      local ? ConnectUnix(number, error) : ConnectTcp(host_name, number, error, timed_out);
  if (fd < 0) {
    if (NoDescriptors(error))
      why = OutOfDescriptors();
    else if (timed_out)
      why = "DISPLAY=" + Shown(name) + ": its host did not take the connection within " +
            std::to_string(kSilenceSeconds) + " s";
    else
      why = "DISPLAY=" + Shown(name) + " could not be opened";
    return NoDescriptors(error) ? host::Reach::Refused : host::Reach::Failed;
  }
  sockaddr_storage peer{};
  socklen_t peer_size = sizeof peer;
  getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size);
  Cookie cookie = FindCookie(peer, local, number);
  xcb_auth_info_t auth{static_cast<int>(cookie.name.size()), cookie.name.data(),
                       static_cast<int>(cookie.data.size()), cookie.data.data()};

  Arm("skivora: no display to open the window on (DISPLAY=" + Shown(name) +
      " takes the connection but does not answer); gave up after " +
      std::to_string(kSilenceSeconds) + " s");
  std::string reason;
  xcb_connection_t* connection = Handshake(fd, cookie.name.empty() ? nullptr : &auth, reason);
  alarm(0);
  if (xcb_connection_has_error(connection) != 0) {
    xcb_disconnect(connection);
    DisarmStartupBound();
    if (!reason.empty()) {
      const char* cookies = std::getenv("XAUTHORITY");
      why = "DISPLAY=" + Shown(name) +
            ": the X server refused the connection: " + printable::Echo(reason, 200) +
            " (the cookie offered came from " +
            (cookies != nullptr ? std::string("XAUTHORITY=") + Shown(cookies)
                                : std::string("~/.Xauthority, XAUTHORITY being unset")) +
            ")";
    } else {
      why = "DISPLAY=" + Shown(name) +
            ": what answers there is not an X server (the handshake failed)";
    }
    return host::Reach::Refused;
  }
  const xcb_setup_t* setup = xcb_get_setup(connection);
  if (!SetupIsSound(setup)) {
    xcb_disconnect(connection);
    DisarmStartupBound();
    why = "DISPLAY=" + Shown(name) + ": what answers there does not speak the X protocol";
    return host::Reach::Refused;
  }
  if (screen >= setup->roots_len) {
    xcb_disconnect(connection);
    DisarmStartupBound();
    why = "DISPLAY=" + Shown(name) + " names screen " + std::to_string(screen) +
          "; the server has " + std::to_string(setup->roots_len);
    return host::Reach::Failed;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screen; ++i) xcb_screen_next(&screens);
  x.connection = connection;
  x.screen = screens.data;
  x.local = local;
  x.format.swap = (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) !=
                  (std::endian::native == std::endian::little);
  // From here on, until the window shows its first frame, every wait is
  // bounded.
  ArmStartupBound("starting");
  xcb_prefetch_maximum_request_length(connection);
  x.max_request_bytes = xcb_get_maximum_request_length(connection) * 4;
  return host::Reach::Connected;
}

}  // namespace port::x11
