"""DISPLAY in the forms users have, with the cookies they have, opened as
every Xlib client opens them (xdpyinfo is the judge). A server that asks
for a cookie and listens on TCP; the clients resolve names through
Debian's own hosts file, which gives localhost as ::1 first. ssh -X's
localhost:N with the cookie it files for the local host (xauth add
unix:N.0), [::1]:N, ::1:N, a protocol before the host, the Unix socket's
forms, and XDM-AUTHORIZATION-1 cookies; :N with no socket of its own, which
libxcb reaches over TCP on the local host; and what a refusal says of the
cookie offered, or of none."""

import secrets
import subprocess

import pytest

from . import links
from .display import poll

MAGIC = "MIT-MAGIC-COOKIE-1"
XDM = "XDM-AUTHORIZATION-1"


def xauth(path, *command):
    subprocess.run(["xauth", "-q", "-f", str(path), *command], check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


@pytest.fixture
def hosts(tmp_path):
    path = tmp_path / "hosts"
    path.write_text(links.DEBIAN_HOSTS)
    return links.hosts_file(path)


@pytest.fixture
def guarded_display(make_display, tmp_path, monkeypatch):
    """guarded(xdm=False): a display on TCP too that takes only its cookies,
    and (the display, a cookie of the kind asked for as ssh would file it:
    (name, hex))."""
    def guarded(xdm=False):
        harness = links.write_xauthority(tmp_path / "harness.xauth", secrets.token_bytes(16))
        # The harness's own connections offer its cookie.
        monkeypatch.setenv("XAUTHORITY", str(harness))
        server = tmp_path / "server.xauth"
        server.write_bytes(harness.read_bytes())
        cookie = (MAGIC, secrets.token_bytes(16).hex())
        if xdm:
            # 8 bytes the server matches, then the DES key, whose first byte is 0.
            cookie = (XDM, (secrets.token_bytes(8) + b"\0" + secrets.token_bytes(7)).hex())
        xauth(server, "add", ":0", *cookie)
        display = make_display(wm=None, xvfb_args=("-listen", "tcp", "-auth", str(server)))
        return display, cookie
    return guarded


def xdpyinfo_opens(env, preexec):
    done = subprocess.run(["xdpyinfo"], env=env, preexec_fn=preexec, capture_output=True,
                          timeout=20)
    return done.returncode == 0, done.stderr.decode(errors="replace").strip()


def expect_it_opens(start, linux, display, env, preexec, what):
    """Xlib opens it; so does the program: its window shows the picture."""
    opens, said = xdpyinfo_opens(display.env(env), preexec)
    assert opens, f"{what}: xdpyinfo does not open it either ({said}): the case is wrong"
    app = start(linux, display, env=env, preexec=preexec, wait_window=False)
    poll(lambda: not app.running() or display.find_window(app.title), 15)
    assert app.running(), (f"{what}: expected the window, as xdpyinfo opens it; seen exit "
                           f"{app.popen.poll()}, stderr {app.stderr().strip()!r}")
    app.find_window(10)
    app.activate()
    app.expect_idle(f"{what}: the idle picture")
    app.key("Escape")
    app.expect_exit(0, f"{what}: Escape")


# (DISPLAY, with n the display's number; the cookie's kind)
FORMS = [
    ("localhost:{n}", MAGIC),
    ("localhost:{n}.0", MAGIC),
    ("[::1]:{n}", MAGIC),
    ("::1:{n}", MAGIC),
    ("tcp/localhost:{n}", MAGIC),
    ("127.0.0.1:{n}", MAGIC),
    ("unix:{n}", MAGIC),
    (":{n}", MAGIC),
    (":{n}", XDM),
    ("127.0.0.1:{n}", XDM),
]


@pytest.mark.parametrize("form, kind", FORMS, ids=[f"{f}-{k}" for f, k in FORMS])
def test_every_form_xlib_opens_opens(linux, guarded_display, start, tmp_path, hosts, form, kind):
    display, cookie = guarded_display(xdm=kind == XDM)
    name = form.format(n=display.number)
    user = tmp_path / "user.xauth"
    # What sshd's X11 forwarding writes for its localhost:N.
    xauth(user, "add", f"unix:{display.number}.0", *cookie)
    expect_it_opens(start, linux, display, {"DISPLAY": name, "XAUTHORITY": str(user)}, hosts,
                    f"DISPLAY={name} with {kind}")


def test_a_number_with_no_socket_is_reached_over_tcp(linux, make_display, start, hosts):
    # A display whose only socket is on TCP: libxcb tries the abstract
    # socket, the file, then TCP on localhost, whose ::1 refuses.
    display = make_display(wm=None)
    with links.SlowLink(display.number, 0) as link:
        expect_it_opens(start, linux, display, {"DISPLAY": f":{link.number}"}, hosts,
                        f"DISPLAY=:{link.number}, on TCP alone")


# (what XAUTHORITY holds for the display; what the line says of the cookie)
REFUSALS = [
    ("a wrong cookie", ("the cookie offered came from XAUTHORITY=",)),
    ("another display's cookie only",
     ("no cookie was offered: XAUTHORITY=", "holds none for this display")),
    ("no such file", ("no cookie was offered: XAUTHORITY=", "cannot be read")),
]


@pytest.mark.parametrize("holds, said", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_a_refusal_says_what_cookie_was_offered(linux, guarded_display, start, tmp_path, holds,
                                                said):
    display, _ = guarded_display()
    user = tmp_path / "user.xauth"
    if holds == "a wrong cookie":
        xauth(user, "add", f"unix:{display.number}", MAGIC, secrets.token_bytes(16).hex())
    elif holds == "another display's cookie only":
        xauth(user, "add", f"unix:{display.number + 1}", MAGIC, secrets.token_bytes(16).hex())
    app = start(linux, display, env={"XAUTHORITY": str(user)}, wait_window=False)
    app.expect_exit(1, f"XAUTHORITY with {holds}", timeout=10)
    lines = app.stderr().splitlines()
    assert len(lines) == 1 and "refused" in lines[0] and all(s in lines[0] for s in said), (
        f"XAUTHORITY with {holds}: expected one line saying the server refused and "
        f"{' ... '.join(said)}; seen {lines[:3]}")
