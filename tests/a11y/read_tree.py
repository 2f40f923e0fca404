#!/usr/bin/python3
# Reads the running program's window through AT-SPI, as a screen reader does, and checks what
# a user of one must hear: the battery cards, the gauge's value, and the settings screen's fields.
# usage: read_tree.py [--dump]
import sys
import time

import pyatspi

APP_NAME = "Ostreva-BMS"


def walk(node, depth=0):
    if node is None or depth > 60:
        return
    yield node, depth
    for i in range(node.childCount):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def find_app(deadline):
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == APP_NAME:
                return app
        time.sleep(0.2)
    return None


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def nodes(app):
    return [(n, d) for n, d in walk(app) if showing(n) or n.getRole() == pyatspi.ROLE_APPLICATION]


def dump(app):
    for n, d in walk(app):
        print("  " * d + "%s %r %r" % (n.getRoleName(), n.name, n.description))


def wait_for(app, test, what, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        found = [n for n, _ in nodes(app) if test(n)]
        if found:
            return found
        time.sleep(0.3)
    dump(app)
    sys.exit("not heard: " + what)


def main():
    app = find_app(time.time() + 20)
    if app is None:
        sys.exit("the program did not appear on the accessibility bus")
    if "--dump" in sys.argv:
        time.sleep(3)
        dump(app)
        return

    # Home screen: each battery card is a group named by its battery and status.
    cards = wait_for(app, lambda n: n.getRole() == pyatspi.ROLE_PANEL and n.name.startswith("Garage, "),
                     "the Garage card")
    print("card:", cards[0].name, "|", cards[0].description)
    wait_for(app, lambda n: n.name.startswith("Shed, "), "the Shed card")
    # The gauge says the charge, as a name and as a value.
    gauges = wait_for(app, lambda n: n.getRole() == pyatspi.ROLE_PROGRESS_BAR
                      and n.name.startswith("State of charge ") and n.name.endswith(" percent"),
                      "a gauge with its charge")
    value = gauges[0].queryValue()
    spoken = int(gauges[0].name.split()[3])
    if round(value.currentValue) != spoken or value.maximumValue != 100:
        sys.exit("the gauge's value %r does not match its name %r" % (value.currentValue, gauges[0].name))
    print("gauge:", gauges[0].name, "value", value.currentValue)

    # No button without a name.
    unnamed = [n for n, _ in nodes(app) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and not n.name.strip()]
    if unnamed:
        sys.exit("buttons without a name: %d" % len(unnamed))

    # The settings screen, opened as a screen reader user would: the "Settings" button's action.
    settings = wait_for(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Settings",
                        "the Settings button")
    action = settings[0].queryAction()
    action.doAction(0)
    fields = wait_for(app, lambda n: n.getRole() in (pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX)
                      and n.name.strip(), "the settings screen's switches")
    print("settings:", sorted({n.name for n in fields}))
    # Its panels open from headers that a screen reader hears as buttons named by the panel.
    for panel in ("Battery Configurations", "Grid Voltage", "Desktop"):
        wait_for(app, lambda n, panel=panel: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == panel,
                 "the %s panel's header" % panel)
    print("panels: found")
    if "--dump-settings" in sys.argv:
        for n, d in nodes(app):
            print("  " * d + "%s %r" % (n.getRoleName(), n.name))


if __name__ == "__main__":
    main()
