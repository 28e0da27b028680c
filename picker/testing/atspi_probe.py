"""Runs queue_picker on a display of its own and reads and drives it over
AT-SPI, as a screen reader does; prints what it found as JSON on standard
output.

Usage: atspi_probe.py x11|wayland PICKER [ROW...]

Starts the display server (Xvfb, or weston with its headless back end), the
accessibility bus and the picker with accessibility on, waits for the picker
to appear on the bus, takes a snapshot of its window, switches the given rows
(list positions) one after the other by their toggle action, waiting each
time until the reader is told the row changed, presses OK by its action and
waits for the picker to end. Needs a D-Bus session (dbus-run-session) and the
hand-off files under /tmp, which the caller prepares and checks. Everything
it starts is stopped before it ends.
"""

import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

# Bounds on each wait; each one ends as soon as its condition holds.
START_SECONDS = 30
CHANGE_SECONDS = 10
EXIT_SECONDS = 20


class ProbeError(Exception):
    pass


def wait_for(condition, seconds, what):
    """Polls `condition` until it gives a true value, dispatching the
    accessibility events that have come in meanwhile."""
    deadline = time.monotonic() + seconds
    while True:
        dispatch_events()
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise ProbeError(f"gave up after {seconds} s waiting for {what}")
        time.sleep(0.05)


def dispatch_events():
    if "gi.repository.GLib" not in sys.modules:
        return
    from gi.repository import GLib
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def start_xvfb(started):
    read_end, write_end = os.pipe()
    # No reset when the last client leaves: the bus launcher's short visit
    # would otherwise turn the picker away while the server resets.
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset", "-screen", "0", "1024x768x24"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    started.append(server)
    os.close(write_end)
    # The number comes as a line, maybe in more than one write; the pipe stays
    # open until the line is complete, or Xvfb's last write would kill it.
    reported = b""
    deadline = time.monotonic() + START_SECONDS
    while not reported.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.monotonic()))
        chunk = os.read(read_end, 64) if ready else b""
        if not chunk:
            os.close(read_end)
            raise ProbeError("Xvfb did not report its display")
        reported += chunk
    os.close(read_end)
    return {"DISPLAY": ":" + reported.decode().strip(), "QT_QPA_PLATFORM": "xcb"}


def start_weston(started, runtime_dir):
    socket = "wayland-probe"
    server = subprocess.Popen(
        ["weston", "--backend=headless-backend.so", "--socket=" + socket, "--idle-time=0"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    started.append(server)
    wait_for(lambda: server.poll() is not None or os.path.exists(os.path.join(runtime_dir, socket)),
             START_SECONDS, "weston's socket")
    if server.poll() is not None:
        raise ProbeError(f"weston ended with status {server.returncode}")
    return {"WAYLAND_DISPLAY": socket, "QT_QPA_PLATFORM": "wayland"}


def accessibility_bus_ready():
    """Whether the bus launcher has taken its name on the session bus: from
    then on the picker and this probe find the same accessibility bus."""
    from gi.repository import Gio, GLib
    session = Gio.bus_get_sync(Gio.BusType.SESSION)
    reply = session.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "NameHasOwner", GLib.Variant("(s)", ("org.a11y.Bus",)), GLib.VariantType("(b)"),
                              Gio.DBusCallFlags.NONE, -1, None)
    return reply.unpack()[0]


def state_names(node):
    import pyatspi
    return sorted(pyatspi.stateToString(s) for s in node.getState().getStates())


def action_names(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def snapshot(window):
    """The window's accessible objects in document order, each with the
    position of its parent (-1 for the window)."""
    nodes = []

    def walk(node, parent):
        position = len(nodes)
        nodes.append({"role": node.getRoleName(), "name": node.name, "parent": parent,
                      "states": state_names(node), "actions": action_names(node)})
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                walk(child, position)

    walk(window, -1)
    return nodes


def find(node, role, name=None):
    if node.getRoleName() == role and (name is None or node.name == name):
        return node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        found = find(child, role, name) if child is not None else None
        if found is not None:
            return found
    return None


def do_action(node, name):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == name:
            return action.doAction(i)
    return False


def is_checked(node):
    import pyatspi
    return node.getState().contains(pyatspi.STATE_CHECKED)


def probe(platform, picker, rows):
    report = {}
    started = []
    runtime_dir = tempfile.mkdtemp(prefix="probe-runtime-")
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime_dir)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    os.environ["XDG_RUNTIME_DIR"] = runtime_dir
    try:
        display = start_xvfb(started) if platform == "x11" else start_weston(started, runtime_dir)
        env.update(display)
        os.environ.update(display)
        started.append(subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_for(accessibility_bus_ready, START_SECONDS, "the accessibility bus")
        import pyatspi

        errors = tempfile.TemporaryFile()
        picker_process = subprocess.Popen([picker], env=dict(env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"),
                                          stdout=subprocess.DEVNULL, stderr=errors)
        started.append(picker_process)

        desktop = pyatspi.Registry.getDesktop(0)

        def application():
            if picker_process.poll() is not None:
                errors.seek(0)
                said = errors.read().decode("utf-8", "replace")
                raise ProbeError(f"the picker ended with status {picker_process.returncode} first:\n{said}")
            for i in range(desktop.childCount):
                child = desktop.getChildAtIndex(i)
                if child is not None and child.name == "queue_picker" and child.childCount > 0:
                    return child
            return None

        def filled_list():
            found = find(window, "list")
            return found if found is not None and found.childCount > 0 else None

        window = wait_for(application, START_SECONDS, "the picker on the accessibility bus").getChildAtIndex(0)
        printer_list = wait_for(filled_list, START_SECONDS, "the printer list's rows")
        report["before"] = snapshot(window)

        # What a screen reader is told of each row's check state: the state
        # it read, then every change it is told of.
        row_nodes = [printer_list.getChildAtIndex(i) for i in range(printer_list.childCount)]
        told = [is_checked(node) for node in row_nodes]

        def on_checked_changed(event):
            if event.source in row_nodes:
                told[row_nodes.index(event.source)] = bool(event.detail1)

        pyatspi.Registry.registerEventListener(on_checked_changed, "object:state-changed:checked")

        def settled(row, was_checked):
            """The rows' states once `row` has changed and the reader has
            been told of every change."""
            now = [is_checked(node) for node in row_nodes]
            return now if now[row] != was_checked and now == told else None

        report["afterToggles"] = []
        for row in rows:
            was_checked = is_checked(row_nodes[row])
            if not do_action(row_nodes[row], "Toggle"):
                raise ProbeError(f"row {row} refused its toggle action")
            report["afterToggles"].append(
                wait_for(lambda: settled(row, was_checked), CHANGE_SECONDS,
                         f"row {row} to change and the reader to be told of every row that changed"))
        report["after"] = snapshot(window)

        ok = find(window, "push button", "OK")
        wait_for(lambda: "Press" in action_names(ok), CHANGE_SECONDS, "OK to offer its press action")
        if not do_action(ok, "Press"):
            raise ProbeError("OK refused its press action")
        try:
            report["pickerExit"] = picker_process.wait(EXIT_SECONDS)
        except subprocess.TimeoutExpired:
            raise ProbeError(f"the picker did not end within {EXIT_SECONDS} s of OK")
    finally:
        for process in reversed(started):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(runtime_dir, ignore_errors=True)
    return report


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("x11", "wayland"):
        print("usage: atspi_probe.py x11|wayland PICKER [ROW...]", file=sys.stderr)
        return 2
    try:
        report = probe(sys.argv[1], sys.argv[2], [int(row) for row in sys.argv[3:]])
    except ProbeError as error:
        print(f"atspi_probe: {error}", file=sys.stderr)
        return 1
    json.dump(report, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
