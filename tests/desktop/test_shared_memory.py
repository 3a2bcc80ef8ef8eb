"""Frames through MIT-SHM where the X server and the program live in two IPC
namespaces, as in a container that shares the X socket (flatpak, docker,
toolbox): a SysV id names another segment on each side, and the server's
segment 0 there is filled with grey. The memory goes by descriptor (MIT-SHM
1.2); a segment asked for (SKIVORA_X11_SHM=segment) is proved before it is
trusted and given up when the server sees other memory. In one namespace a
segment is proved and kept."""

import pytest

from .display import private_ipc

# The server's own segment 0, larger than a frame, in a grey no frame has.
GREY = 0x80
SEGMENT = (4 << 20, GREY)


def shared_memory(app):
    """What of the program's memory the server can read: 'descriptor' (a
    memfd), 'segment' (SysV), or None."""
    with open(f"/proc/{app.pid}/maps") as maps:
        names = [line.split(maxsplit=5)[5] for line in maps if len(line.split()) >= 6]
    if any(n.startswith("/memfd:skivora-frame") for n in names):
        return "descriptor"
    if any(n.startswith("/SYSV") for n in names):
        return "segment"
    return None


# (case, namespaces apart, SKIVORA_X11_SHM, the memory shared once running)
CASES = [
    ("namespaces apart", True, None, "descriptor"),
    ("namespaces apart, a segment asked for", True, "segment", None),
    ("one namespace, a segment asked for", False, "segment", "segment"),
]


@pytest.mark.parametrize("case, apart, asked, shared", CASES, ids=[c[0] for c in CASES])
def test_frames_show_what_the_program_drew(linux, make_display, start, case, apart, asked, shared):
    display = make_display(wm=None,
                           server_preexec=private_ipc(SEGMENT) if apart else None)
    env = {"SKIVORA_X11_SHM": asked} if asked else {}
    app = start(linux, display, env=env, preexec=private_ipc() if apart else None)
    app.expect_idle(f"{case}: the idle picture")
    app.press_at(60, 80)
    app.move(300, 200)
    app.expect_line(60, 80, 300, 200, f"{case}: a line")
    seen = shared_memory(app)
    assert seen == shared, (
        f"{case}: expected the frame's memory shared as {shared or 'nothing (plain images)'}; "
        f"seen {seen or 'nothing'}")
    app.release()
    app.key("Escape")
    app.expect_exit(0, f"{case}: Escape")
