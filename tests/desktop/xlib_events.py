"""python-xlib keeps its table of event classes on the connection class,
shared by every connection: an extension's events land at the codes one
server gave them, and a server with other extensions (one without RANDR)
leaves the table unusable for the next connection ("'type' object does not
support item assignment"). Importing this gives each connection a table of
its own."""

from Xlib import display
from Xlib.protocol import display as protocol_display
from Xlib.protocol import event

_open = display.Display.__init__


def _open_with_own_events(self, *args, **kwargs):
    protocol_display.Display.event_classes = event.event_class.copy()
    _open(self, *args, **kwargs)
    self.display.event_classes = protocol_display.Display.event_classes


if display.Display.__init__ is not _open_with_own_events and not getattr(
        display.Display.__init__, "own_events", False):
    _open_with_own_events.own_events = True
    display.Display.__init__ = _open_with_own_events
