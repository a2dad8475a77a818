#!/usr/bin/env python3
"""Prints the X11 startup notification messages sent on the display, one a line, as they arrive.

The freedesktop.org startup notification protocol sends each message ("remove: ID=...") to the
root window in ClientMessage events of 20 bytes: the first of type _NET_STARTUP_INFO_BEGIN, the
rest _NET_STARTUP_INFO, up to a NUL byte. Clients that select PropertyChangeMask on the root
window receive them. Runs until killed; prints "listening" once it receives. Uses libX11 through
ctypes (nothing to build, nothing beyond the X client library).
"""
import ctypes
import ctypes.util
import sys

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]  # the union of 20 bytes


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", ClientMessage), ("pad", ctypes.c_long * 24)]


CLIENT_MESSAGE = 33
PROPERTY_CHANGE_MASK = 1 << 22

x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
root = x11.XDefaultRootWindow(display)
begin = x11.XInternAtom(display, b"_NET_STARTUP_INFO_BEGIN", 0)
more = x11.XInternAtom(display, b"_NET_STARTUP_INFO", 0)
x11.XSelectInput(display, root, PROPERTY_CHANGE_MASK)
x11.XSync(display, 0)
print("listening", flush=True)

pending = {}  # window -> bytes of a message not yet ended
event = Event()
while True:
    x11.XNextEvent(display, ctypes.byref(event))
    if event.type != CLIENT_MESSAGE:
        continue
    message = event.client
    if message.message_type not in (begin, more) or message.format != 8:
        continue
    chunk = bytes(ctypes.string_at(ctypes.addressof(message) + ClientMessage.data.offset, 20))
    if message.message_type == begin:
        pending[message.window] = b""
    if message.window not in pending:
        continue
    text = pending[message.window] + chunk
    if b"\0" in text:
        print(text.split(b"\0", 1)[0].decode("utf-8", "replace"), flush=True)
        del pending[message.window]
    else:
        pending[message.window] = text
