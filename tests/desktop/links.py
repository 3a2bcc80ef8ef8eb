"""Displays the tests reach through a socket of their own, on loopback only:
a slow link in front of a real server (every chunk held back a while each
way, as over a remote or VPN link), a link after which the server seems to
stall, and a server that answers garbage; and the names a client resolves,
from a hosts file of the test's own."""

import ctypes
import os
import queue
import socket
import struct
import sys
import threading
import time

# TCP displays live on port 6000 + number; these numbers are far from the
# ones Xvfb picks for itself.
NUMBERS = range(6100, 6999)


# Debian's own /etc/hosts: getaddrinfo gives localhost as ::1 first.
DEBIAN_HOSTS = "127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n"

_libc = ctypes.CDLL(None, use_errno=True)
CLONE_NEWNS = 0x00020000
MS_BIND, MS_REC, MS_PRIVATE = 0x1000, 0x4000, 0x40000


def hosts_file(path):
    """A preexec: the process (and what it starts) sees the hosts file at
    `path` as /etc/hosts, in a mount namespace of its own."""
    def enter():
        for result in (_libc.unshare(CLONE_NEWNS),
                       _libc.mount(None, b"/", None, MS_REC | MS_PRIVATE, None),
                       _libc.mount(str(path).encode(), b"/etc/hosts", None, MS_BIND, None)):
            if result != 0:
                err = ctypes.get_errno()
                raise OSError(err, os.strerror(err))
    return enter


FAMILY_LOCAL = 256
MAGIC_COOKIE = b"MIT-MAGIC-COOKIE-1"


def write_xauthority(path, cookie):
    """An Xauthority file with one cookie for this host, any display number
    (what Xvfb -auth reads and what clients look up)."""
    host = socket.gethostname().encode()

    def field(data):
        return struct.pack(">H", len(data)) + data

    path.write_bytes(struct.pack(">H", FAMILY_LOCAL) + field(host) + field(b"")
                     + field(MAGIC_COOKIE) + field(cookie))
    return path


def listen(unix=False):
    """(listening socket, display number) on the first free number: on
    loopback TCP, or on the abstract Unix socket a client tries first for
    ":N" (no file to leave behind)."""
    for number in NUMBERS:
        if unix:
            listener = socket.socket(socket.AF_UNIX)
            address = f"\0/tmp/.X11-unix/X{number}"
        else:
            listener = socket.socket()
            address = ("127.0.0.1", 6000 + number)
        try:
            listener.bind(address)
        except OSError:
            listener.close()
            continue
        listener.listen(8)
        return listener, number
    raise RuntimeError("no free display number for a link")


class _Server:
    """A listener on a thread of its own that hands each connection to
    serve(connection); a context manager that closes everything it made."""

    def __init__(self, unix=False):
        self.unix = unix
        self.listener, self.number = listen(unix)
        self.connections = []
        self._closed = False
        self._thread = threading.Thread(target=self._accept, daemon=True)
        self._thread.start()

    @property
    def name(self):
        return f":{self.number}" if self.unix else f"127.0.0.1:{self.number}"

    def _accept(self):
        while not self._closed:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            # As ssh forwards X: each write goes out at once, not held back
            # for the acknowledgement of the one before (Nagle's algorithm).
            if not self.unix:
                conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            self.connections.append(conn)
            threading.Thread(target=self.serve, args=(conn,), daemon=True).start()

    def serve(self, conn):
        raise NotImplementedError

    def close(self):
        self._closed = True
        for s in [self.listener, *self.connections]:
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class SlowLink(_Server):
    """Forwards each connection to X server `number`'s local socket, each
    chunk delivered `delay` seconds after it was read, in order, both ways
    (latency: chunks read meanwhile are not held up behind one another's
    delay). With `rate` (bytes a second each way) the link is also narrow:
    a chunk leaves only once the ones before it have, taking its length over
    the rate, and a side that writes faster than that is held back once
    `buffer` bytes wait, as a TCP connection's window holds a sender back.
    `sent` counts the bytes delivered each way, over all connections:
    {"to_server": n, "to_client": n}."""

    def __init__(self, number, delay, rate=None, buffer=256 * 1024, unix=False):
        self.target, self.delay = f"/tmp/.X11-unix/X{number}", delay
        self.rate, self.buffer = rate, buffer
        self.sent = {"to_server": 0, "to_client": 0}
        super().__init__(unix)

    def serve(self, client):
        server = socket.socket(socket.AF_UNIX)
        try:
            server.connect(self.target)
        except OSError:
            client.close()
            return
        self.connections.append(server)
        for source, sink, way in ((client, server, "to_server"), (server, client, "to_client")):
            pipe = _Pipe(self, way)
            threading.Thread(target=self._read, args=(source, pipe), daemon=True).start()
            threading.Thread(target=self._deliver, args=(pipe, sink), daemon=True).start()

    def _read(self, source, pipe):
        while True:
            pipe.wait_for_room()
            try:
                chunk = source.recv(65536)
            except OSError:
                chunk = b""
            pipe.put(chunk)
            if not chunk:
                return

    def _deliver(self, pipe, sink):
        while True:
            due, chunk = pipe.get()
            wait = due - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            try:
                if not chunk:
                    sink.shutdown(socket.SHUT_WR)
                    return
                sink.sendall(chunk)
            except OSError:
                return
            pipe.delivered(len(chunk))


class _Pipe:
    """One way of a SlowLink: the chunks under way with the moment each is due."""

    def __init__(self, link, way):
        self.link, self.way = link, way
        self.held = queue.Queue()
        self.waiting = 0  # bytes read and not yet delivered
        self.free_at = 0.0  # when the link has sent what it was given so far
        self.room = threading.Condition()

    def wait_for_room(self):
        if self.link.rate is None:
            return
        with self.room:
            self.room.wait_for(lambda: self.waiting < self.link.buffer)

    def put(self, chunk):
        now = time.monotonic()
        if self.link.rate is None:
            due = now + self.link.delay
        else:
            self.free_at = max(now, self.free_at) + len(chunk) / self.link.rate
            due = self.free_at + self.link.delay
        with self.room:
            self.waiting += len(chunk)
        self.held.put((due, chunk))

    def get(self):
        return self.held.get()

    def delivered(self, n):
        self.link.sent[self.way] += n
        with self.room:
            self.waiting -= n
            self.room.notify_all()


PUT_IMAGE = 72
REPLY, GENERIC_EVENT = 1, 35


def _pad(n):
    return (n + 3) & ~3


class _Requests:
    """Splits what a client sends into its setup request and requests."""

    def __init__(self):
        self.held, self.setup_done, self.order = b"", False, sys.byteorder

    def feed(self, chunk):
        """The opcodes of the requests that are now whole."""
        self.held += chunk
        opcodes = []
        while True:
            if not self.setup_done:
                if len(self.held) < 12:
                    return opcodes
                self.order = "little" if self.held[:1] == b"l" else "big"
                name, data = (int.from_bytes(self.held[i:i + 2], self.order) for i in (6, 8))
                size = 12 + _pad(name) + _pad(data)
            else:
                if len(self.held) < 8:
                    return opcodes
                size = 4 * int.from_bytes(self.held[2:4], self.order)
                if size == 0:  # BIG-REQUESTS: the length follows
                    size = 4 * int.from_bytes(self.held[4:8], self.order)
            if len(self.held) < size:
                return opcodes
            if self.setup_done:
                opcodes.append(self.held[0])
            self.setup_done, self.held = True, self.held[size:]


class _Packets:
    """Where the packets begin in what a server sends after its setup reply,
    framed as libxcb frames them: a reply and a generic event carry 4-byte
    units beyond their 32 bytes."""

    def __init__(self):
        self.next, self.seen = 0, b""

    def feed(self, offset, chunk):
        """(start, length) of each packet whose length is now known, given
        `chunk`, which starts `offset` bytes into the stream."""
        found = []
        while True:
            at = self.next - offset
            if at >= len(chunk):
                return found
            self.seen = (self.seen + chunk[max(at, 0):])[:8]
            if len(self.seen) < 8:
                return found
            kind = self.seen[0]
            length = 32
            if kind == REPLY or kind & 0x7F == GENERIC_EVENT:
                length += 4 * int.from_bytes(self.seen[4:8], sys.byteorder)
            found.append((self.next, length))
            self.next += length
            self.seen = b""


class StallingLink(SlowLink):
    """A link with no delay that passes the server's setup reply and then
    only part of what it sends: `units` times 32 bytes (the size of an event
    or a short reply), or, with `into_long` (k, n), everything before the
    k-th packet longer than 32 bytes and n bytes of it; nothing after. The
    server is stalled as far as the client can tell, while what the client
    sends still reaches it (descriptors too, over Unix). `cut_at` is where
    the cut fell once it has, in bytes after the setup reply. With neither
    it passes everything and counts, of the latest connection: `passed`,
    bytes after the setup reply, and `before_frame`, those that had come
    when the client sent its first frame (its first core PutImage, as over
    TCP, with no shared memory)."""

    def __init__(self, number, units=None, into_long=None, unix=False):
        self.units, self.into_long = units, into_long
        self.passed, self.before_frame, self.cut_at = 0, None, None
        super().__init__(number, 0, unix=unix)

    def serve(self, client):
        server = socket.socket(socket.AF_UNIX)
        try:
            server.connect(self.target)
        except OSError:
            client.close()
            return
        self.connections.append(server)
        self.passed, self.before_frame = 0, None
        threading.Thread(target=self._pass_requests, args=(client, server), daemon=True).start()
        threading.Thread(target=self._pass_some, args=(server, client), daemon=True).start()

    def _pass_requests(self, client, server):
        requests = _Requests()
        while True:
            try:
                if self.unix:
                    chunk, fds, _, _ = socket.recv_fds(client, 65536, 16)
                else:
                    chunk, fds = client.recv(65536), []
                if not chunk:
                    server.shutdown(socket.SHUT_WR)
                    return
                if self.before_frame is None and PUT_IMAGE in requests.feed(chunk):
                    self.before_frame = self.passed
                # The descriptors go with the first bytes, before the request
                # that names them.
                done = socket.send_fds(server, [chunk], fds) if fds else 0
                for fd in fds:
                    os.close(fd)
                server.sendall(chunk[done:])
            except OSError:
                return

    def _budget(self, packets, offset, chunk):
        """How many bytes after the setup reply may pass, as far as is known."""
        if self.units is not None:
            return 32 * self.units
        if self.into_long is None:
            return offset + len(chunk)
        if self.cut_at is None:
            for start, length in packets.feed(offset, chunk):
                if length > 32:
                    self._long += 1
                    if self._long == self.into_long[0]:
                        self.cut_at = start + self.into_long[1]
                        break
        # Until the cut is found, up to the packet whose length is not known.
        return self.cut_at if self.cut_at is not None else packets.next

    def _pass_some(self, server, client):
        head, setup_left, sent, offset = b"", None, 0, 0
        packets, self._long = _Packets(), 0
        held = b""
        while True:
            try:
                chunk = server.recv(65536)
                if not chunk:
                    return
                if setup_left is None:
                    head += chunk
                    if len(head) < 8:
                        continue
                    # The setup reply: 8 bytes, then its length in 4-byte units.
                    setup_left = 8 + 4 * int.from_bytes(head[6:8], sys.byteorder)
                    chunk, head = head, b""
                if setup_left:
                    client.sendall(chunk[:setup_left])
                    chunk, setup_left = chunk[setup_left:], max(0, setup_left - len(chunk))
                    if not chunk:
                        continue
                # `held`: what came after the setup reply and has not passed, from `sent` on.
                budget = self._budget(packets, offset, chunk)
                offset += len(chunk)
                held += chunk
                part = held[:max(0, budget - sent)]
                if part:
                    client.sendall(part)
                    sent += len(part)
                    held = held[len(part):]
                    self.passed = sent
            except OSError:
                return


class GarbageServer(_Server):
    """Answers the connection setup with `answer`, by default bytes that are
    no X reply (the first byte of a real one is 0, 1 or 2), then keeps the
    connection open."""

    ANSWER = b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n" * 4

    def __init__(self, answer=ANSWER, unix=False):
        self.answer = answer
        super().__init__(unix)

    def serve(self, conn):
        try:
            conn.recv(4096)
            conn.sendall(self.answer)
            while conn.recv(4096):
                pass
        except OSError:
            pass
