#!/usr/bin/python3
"""Reads a program's accessibility tree as a screen reader does (AT-SPI through pyatspi), for the
end-to-end scripts. The program is the application of process PID on the accessibility bus that
DBUS_SESSION_BUS_ADDRESS leads to (lib/atspi.sh starts both buses).

  atspi.py apps                      the applications registered: "NAME<TAB>PID" a line
  atspi.py tree PID                  every object: "DEPTH<TAB>ROLE<TAB>NAME<TAB>DESCRIPTION<TAB>STATES"
  atspi.py focused PID               the focused object: "ROLE<TAB>NAME"
  atspi.py text PID ROLE NAME        the text the first object of that role and name holds
  atspi.py do PID ROLE NAME          does the first action of the first object of that role and name
  atspi.py events PID                prints "EVENT<TAB>ROLE<TAB>NAME" for every change of a name and
                                     of the focus, after "listening", until killed

Roles are AT-SPI's names ("image", "push button"); STATES lists focused, focusable, showing.
Exits 1 when the application or the object is not there.
"""
import sys

import pyatspi


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def walk(node, depth=0):
    yield depth, node
    for child in node:
        if child is not None:
            yield from walk(child, depth + 1)


def states(node):
    state = node.getState()
    names = [("focused", pyatspi.STATE_FOCUSED), ("focusable", pyatspi.STATE_FOCUSABLE),
             ("showing", pyatspi.STATE_SHOWING)]
    return ",".join(name for name, value in names if state.contains(value))


def find(app, role, name):
    for _, node in walk(app):
        if node.getRoleName() == role and node.name == name:
            return node
    return None


def main():
    command = sys.argv[1]
    if command == "apps":
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None:
                print(f"{app.name}\t{app.get_process_id()}")
        return 0
    app = application(int(sys.argv[2]))
    if app is None:
        return 1
    if command == "tree":
        for depth, node in walk(app):
            print(f"{depth}\t{node.getRoleName()}\t{node.name}\t{node.description}\t{states(node)}")
        return 0
    if command == "focused":
        focused = [node for _, node in walk(app) if node.getState().contains(pyatspi.STATE_FOCUSED)]
        if not focused:
            return 1
        print(f"{focused[-1].getRoleName()}\t{focused[-1].name}")
        return 0
    if command in ("text", "do"):
        node = find(app, sys.argv[3], sys.argv[4])
        if node is None:
            return 1
        if command == "text":
            text = node.queryText()
            print(text.getText(0, text.characterCount))
        else:
            node.queryAction().doAction(0)
        return 0
    if command == "events":
        def report(event):
            try:
                if event.host_application.get_process_id() != app.get_process_id():
                    return
                print(f"{event.type}\t{event.source.getRoleName()}\t{event.source.name}", flush=True)
            except Exception:  # an object gone as it is read
                pass
        pyatspi.Registry.registerEventListener(report, "object:property-change:accessible-name",
                                               "object:state-changed:focused", "focus:")
        print("listening", flush=True)
        pyatspi.Registry.start()
        return 0
    return 2


if __name__ == "__main__":
    sys.exit(main())
