"""The private X server keeps its state while its clients come and go. By
default Xvfb starts over when its last client leaves and drops a client
still in its connection setup at that moment: a probe leaving just as the
program connects would make the program exit with "no display"."""

import time

from Xlib import Xatom


def test_server_outlives_its_last_client(make_display):
    d = make_display(wm=None)
    root = d.conn.screen().root
    root.change_property(d.conn.intern_atom("SKIVORA_MARK"), Xatom.STRING, 8, b"kept")
    d.conn.sync()
    # Our connection is the server's only client: a server that starts over
    # when it leaves forgets the root window's properties.
    d.conn.close()
    # Time for the server to see it go before the next client comes.
    time.sleep(0.3)
    d.conn = d.connect()
    atom = d.conn.intern_atom("SKIVORA_MARK", only_if_exists=True)
    prop = d.conn.screen().root.get_full_property(atom, Xatom.STRING) if atom else None
    assert prop is not None and prop.value == b"kept", "the X server started over"
