"""The window as a screen reader meets it, over AT-SPI (run by atspi_window.sh, on a private D-Bus
session in a real X server).

Starts the accessibility bus launcher and the program, then finds every control of the window's
perturbation, Sweep… and Basins… by its accessible name and role, reaches each by the keyboard
(Tab, the menu's keys), reads the progress and the verdicts the window gives, and types bad values
into both dialogs: each is said clearly, starts nothing, and the window answers afterwards. Keys
are typed by xdotool into the X server, as a user's would be; what the window shows is read only
through AT-SPI. Every process it starts is stopped by its id.

Usage: atspi_window.py ORLIMAR WORK_DIR
"""

import os
import re
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
import pyatspi  # noqa: E402

TITLE = "Orlimar´s Model"
# Waits for what the window does in its own time (a dialog opening, a worker's rows); only a
# window that never does it fails, so the limit is generous.
PATIENCE = 120


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, probe, seconds=PATIENCE):
    deadline = time.monotonic() + seconds
    while True:
        try:
            value = probe()
        except GLib.GError:  # an object that went away between two calls
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"no {what} within {seconds} s")
        time.sleep(0.1)


class Processes:
    """What the test starts, stopped by their ids (and what they started, by theirs), last first:
    each is asked to end, then whatever it had started and left is stopped."""

    def __init__(self):
        self.started = []  # a child, or the id of a process a bus started for the test

    def start(self, args, **kwargs):
        process = subprocess.Popen(args, **kwargs)
        self.started.append(process)
        return process

    def adopt(self, pid):
        self.started.append(pid)

    @staticmethod
    def running(pid):
        try:
            with open(f"/proc/{pid}/stat") as stat:
                return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
        except OSError:
            return False

    def stop_id(self, pid):
        try:
            os.kill(pid, 15)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + 30
        while self.running(pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        if self.running(pid):
            os.kill(pid, 9)

    @staticmethod
    def children(pid):
        found = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as stat:
                        fields = stat.read().rsplit(")", 1)[1].split()
                except OSError:
                    continue
                if int(fields[1]) == pid:
                    found.append(int(entry))
        return found

    def tree(self, pid):
        pids = []
        for child in self.children(pid):
            pids += self.tree(child)
        return pids + [pid]

    def stop_all(self):
        for process in reversed(self.started):
            if isinstance(process, int):
                self.stop_id(process)
                continue
            below = self.tree(process.pid)[:-1] if process.poll() is None else []
            process.terminate()
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
            for pid in below:
                self.stop_id(pid)


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "40", *names], check=True)


def type_text(text):
    keys("ctrl+a", "BackSpace")
    if text:
        # From standard input, so that a text such as "-3" is typed and not taken as an option.
        subprocess.run(["xdotool", "type", "--delay", "20", "--file", "-"], input=text.encode(),
                       check=True)


# What AT-SPI says of an object.
def role(node):
    return node.getRole()


def text_of(node):
    if role(node) == pyatspi.ROLE_TEXT:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    return node.name


def is_focused(node):
    return node.getState().contains(pyatspi.STATE_FOCUSED)


def describe(node):
    if node is None:
        return "nothing"
    return f"{node.getRoleName()} '{node.name}'"


def everything(root):
    found = [root]
    for child in root:
        if child is not None:
            found += everything(child)
    return found


def find_all(root, name=None, node_role=None, showing=True):
    def matches(node):
        return ((name is None or node.name == name) and
                (node_role is None or role(node) == node_role) and
                (not showing or node.getState().contains(pyatspi.STATE_SHOWING)))

    return [node for node in everything(root) if matches(node)]


def find(root, name, node_role):
    found = find_all(root, name, node_role)
    check(len(found) == 1, f"{len(found)} {Atspi.role_get_name(node_role)} named '{name}'")
    return found[0]


def labelled(root, label, node_role):
    """A control a label names (its buddy: Qt's relation for a combo box, whose AT-SPI name is the
    current choice, as a screen reader expects)."""
    for node in find_all(root, None, node_role):
        for relation in node.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                for i in range(relation.getNTargets()):
                    if relation.getTarget(i).name == label:
                        return node
    raise Failure(f"no {Atspi.role_get_name(node_role)} labelled '{label}'")


def focused(root):
    """The control with the focus (a button box says it has the focus its button has)."""
    found = [node for node in everything(root)
             if is_focused(node) and node.getState().contains(pyatspi.STATE_FOCUSABLE)]
    # A list's current item says it has the focus whether or not the list has it: the item is
    # where the focus is only when nothing else says so.
    items = [node for node in found if role(node) == pyatspi.ROLE_LIST_ITEM]
    others = [node for node in found if node not in items and node not in
              [item.parent for item in items]]
    if len(others) == 1:
        return others[0]
    return items[0] if not others and len(items) == 1 else None


def step_counter(root):
    """The label the window counts its steps in."""
    return next(node for node in find_all(root, None, pyatspi.ROLE_LABEL)
                if re.fullmatch(r"\d+", node.name))


def stays(label):
    """The label's text after a second on which the screen's refresh would have changed it."""
    shown = label.name
    time.sleep(1)
    return label.name == shown and shown


class Window:
    def __init__(self, app, pid, xid):
        self.app = app
        self.pid = pid
        self.xid = xid

    def activate(self):
        """The keyboard's focus on the main window: the X server has no window manager to give it
        back when a dialog closes."""
        subprocess.run(["xdotool", "windowfocus", "--sync", self.xid], check=True)

    def top_levels(self):
        return [child for child in self.app if child is not None]

    def main(self):
        for top in self.top_levels():
            if top.name.startswith(TITLE):
                return top
        raise Failure("the main window is gone")

    def dialog(self, name, node_role=pyatspi.ROLE_DIALOG):
        return wait_for(f"{Atspi.role_get_name(node_role)} '{name}'", lambda: next(
            (top for top in self.top_levels() if top.name == name and role(top) == node_role and
             top.getState().contains(pyatspi.STATE_SHOWING)), None))

    def alive(self, what):
        check(self.pid.poll() is None, f"orlimar exited ({self.pid.returncode}) {what}")

    def tab_cycle(self, root, limit=60):
        """Every control Tab reaches from the focus, once round."""
        try:
            start = wait_for("focus", lambda: focused(root), 10)
        except Failure:
            raise Failure("the focus is on " + ", ".join(
                describe(node) for node in everything(root) if is_focused(node)))
        reached = [start]
        for _ in range(limit):
            keys("Tab")
            try:
                now = wait_for("focus after Tab", lambda: focused(root), 10)
            except Failure:
                raise Failure("after Tab from " + describe(reached[-1]) + " the focus is on " +
                              ", ".join(describe(node) for node in everything(root)
                                        if is_focused(node)) + "; before: " +
                              ", ".join(describe(node) for node in reached))
            if now == start:
                return reached
            reached.append(now)
        raise Failure(f"Tab did not come round in {limit} presses: " +
                      ", ".join(describe(node) for node in reached))

    def reaches(self, root, wanted, what):
        reached = self.tab_cycle(root)
        # A list says its focus on its current item.
        inside = reached + [node.parent for node in reached if role(node) == pyatspi.ROLE_LIST_ITEM]
        missing = [describe(node) for node in wanted if node not in inside]
        check(not missing, f"Tab in {what} never reaches " + ", ".join(missing) + "; it goes " +
              ", ".join(describe(node) for node in reached))

    def focus(self, node):
        """The focus on node: asked for through AT-SPI, or else (Qt's combo boxes do not take it
        so) by Tab."""
        node.queryComponent().grabFocus()
        for _ in range(60):
            if is_focused(node):
                return
            keys("Tab")
        raise Failure(f"neither AT-SPI nor Tab puts the focus on {describe(node)}")


def owner_pid(bus, name):
    """The id of the process that owns a bus name, or None; asking does not start it."""
    done = subprocess.run(["dbus-send", bus, "--print-reply", "--dest=org.freedesktop.DBus",
                           "/org/freedesktop/DBus",
                           "org.freedesktop.DBus.GetConnectionUnixProcessID", f"string:{name}"],
                          capture_output=True, text=True)
    found = re.search(r"uint32 (\d+)", done.stdout)
    return int(found.group(1)) if done.returncode == 0 and found else None


def start_bus(processes):
    """The accessibility bus's launcher, ours: it owns its name before anything asks for it (an
    ask for the bus's address would have the session bus start another)."""
    launcher = processes.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
    wait_for("the accessibility bus", lambda: owner_pid("--session", "org.a11y.Bus"), 30)
    check(owner_pid("--session", "org.a11y.Bus") == launcher.pid,
          "another process owns the accessibility bus's name")
    done = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                           "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                          capture_output=True, text=True, check=True)
    return re.search(r'string "([^"]+)"', done.stdout).group(1)


def start_window(processes, bus, program, work):
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LC_ALL="C.UTF-8")
    log = open(os.path.join(work, "orlimar.log"), "w")
    process = processes.start([program], env=environment, cwd=work, stdout=log, stderr=log)

    def ours():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.get_process_id() == process.pid:
                return app
        return None

    app = wait_for("orlimar on the accessibility bus", ours)
    # The registry the accessibility bus started when it was first asked for, stopped by its id.
    processes.adopt(wait_for("the registry", lambda: owner_pid(f"--bus={bus}",
                                                               "org.a11y.atspi.Registry"), 30))
    # Every read asks the program: what it shows changes while the test has no event loop to
    # follow it.
    app.set_cache_mask(Atspi.Cache.NONE)
    shown = wait_for("the window on the X server", lambda: subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--pid", str(process.pid)],
        capture_output=True, text=True).stdout.split())
    window = Window(app, process, shown[0])
    wait_for("the main window", lambda: window.main())
    window.activate()
    return window


def perturbation(window):
    main = window.main()
    ring = find(main, "Ring", pyatspi.ROLE_FILLER)
    window.reaches(main, [ring], "the window")
    for _ in range(60):
        if is_focused(ring):
            break
        keys("Tab")
    # Stopped (Space, the window's key wherever the focus is but in a text field), so that the
    # population read is the one the change starts from.
    steps = step_counter(main)
    keys("space")
    stopped_at = wait_for("the run to stop", lambda: stays(steps))
    keys("Right")
    selected = wait_for("a selected cell", lambda: re.fullmatch(r"Cell (\d+) selected",
                                                                ring.description))
    cell = selected.group(1)
    editor_label = find(main, "Selected cell", pyatspi.ROLE_LABEL)
    check(editor_label.description == f"Cell {cell}",
          f"the selected cell's label says '{editor_label.description}', not 'Cell {cell}'")
    population = find(main, "Population", pyatspi.ROLE_TEXT)
    before = float(text_of(population))
    step = labelled(main, "Step", pyatspi.ROLE_COMBO_BOX)
    check(step.name == "0.001", f"the change step reads '{step.name}'")
    keys("Up")
    replay = find(main, "Replay", pyatspi.ROLE_LABEL)
    verdict = wait_for("the change's verdict", lambda: re.match(
        rf"Step (\d+): p{cell} is ([0-9.e+-]+) now; ", replay.description))
    check(verdict.group(1) == stopped_at,
          f"the change was made at step {verdict.group(1)}, the run stopped at {stopped_at}")
    # The field and the verdict write the shortest text that reads back to the same double.
    after = float(verdict.group(2))
    check(after == before + 0.001,
          f"Up changed p{cell} from {before} to {after}, not by the step 0.001")
    wait_for("the population field to follow", lambda: float(text_of(population)) == after, 10)
    print(f"PASS: the ring, cell {cell} selected by Right, Up made it {after}: "
          f"'{replay.description}'")
    return ring


def sweep_dialog(window, work):
    window.activate()
    keys("alt+f", "s")
    dialog = window.dialog("Sweep")
    fields = {name: find(dialog, name, pyatspi.ROLE_TEXT) for name in [
        "Sweep x from", "Sweep x to", "Sweep x values", "Sweep y from", "Sweep y to",
        "Sweep y values", "First seed", "Last seed", "Steps"]}
    choosers = {axis: labelled(dialog, axis, pyatspi.ROLE_COMBO_BOX) for axis in ("x", "y")}
    ok = find(dialog, "OK", pyatspi.ROLE_PUSH_BUTTON)
    cancel = find(dialog, "Cancel", pyatspi.ROLE_PUSH_BUTTON)
    error = find(dialog, "Sweep error", pyatspi.ROLE_LABEL)
    window.reaches(dialog, [*fields.values(), *choosers.values(), ok, cancel], "the Sweep dialog")
    x = choosers["x"].name
    good = {name: text_of(field) for name, field in fields.items()}
    chosen = {axis: chooser.name for axis, chooser in choosers.items()}

    # Each case: the fields typed (then Enter, which is OK), and what the message line says.
    cases = [
        ([("Sweep x from", "")], f"{x} from: '' is not a number"),
        ([("Sweep x to", "abc")], f"{x} to: 'abc' is not a number"),
        ([("Sweep y values", "-3")], "values: '-3' is not a whole number >= 0"),
        ([("Sweep x values", "0")], f"{x} values: '0' is not from 1 to 1000"),
        ([("Sweep x from", "2")], f"{x}: 'from' must be less than 'to' for more than one value"),
        ([("First seed", "one")], "First seed: 'one' is not a whole number >= 0"),
        ([("Last seed", "0"), ("First seed", "5")], "Last seed: '0' is not from 5 to"),
        ([("Steps", "-1")], "Steps: '-1' is not a whole number >= 0"),
        ([("Sweep x values", "1000"), ("Sweep y values", "1000"), ("Last seed", "2000000")],
         "sweep: more than 1099511627776 runs; narrow the grid or the seeds"),
        ([("y", "Home")], "Sweep: the two parameters must differ"),
    ]
    for typed, message in cases:
        for name, text in typed:
            if name in choosers:
                window.focus(choosers[name])
                keys(text)
            else:
                window.focus(fields[name])
                type_text(text)
        keys("Return")
        wait_for(f"the message '{message}'", lambda: message in error.description, 30)
        window.alive(f"after {typed}")
        tops = window.top_levels()
        check(len([top for top in tops if role(top) == pyatspi.ROLE_DIALOG]) == 1,
              f"{typed} opened " + ", ".join(describe(top) for top in tops))
        check(not os.listdir(os.path.join(work, "files")), f"{typed} wrote a file")
        for name, _ in typed:
            if name in choosers:
                window.focus(choosers[name])
                keys("Home")
                for _ in range(10):
                    if choosers[name].name == chosen[name]:
                        break
                    keys("Down")
                check(choosers[name].name == chosen[name], f"the {name} chooser cannot be set "
                      f"back to {chosen[name]}")
            else:
                window.focus(fields[name])
                type_text(good[name])
        print(f"PASS: Sweep dialog, {typed}: '{error.description}', nothing started")

    # A sweep that cannot end within minutes anywhere, read while it runs and cancelled by the
    # keyboard: the rows made so far stay in a partial file, and the window says so.
    for name, text in [("Sweep x values", "100"), ("Sweep y values", "100"), ("Last seed", "3"),
                       ("Steps", "1000000")]:
        window.focus(fields[name])
        type_text(text)
    keys("Return")
    chooser = wait_for("the file chooser", lambda: next(
        (top for top in window.top_levels() if top.name == "Sweep" and top != dialog and
         top.getState().contains(pyatspi.STATE_SHOWING)), None))
    out = os.path.join(work, "files", "window-sweep.csv")
    file_name = wait_for("the file name field", lambda: focused(chooser))
    check(role(file_name) in (pyatspi.ROLE_TEXT, pyatspi.ROLE_COMBO_BOX),
          f"the file chooser's focus is on {describe(file_name)}")
    type_text(out)
    keys("Return")
    progress_dialog = wait_for("the progress dialog", lambda: next(
        (top for top in window.top_levels() if role(top) == pyatspi.ROLE_DIALOG and
         find_all(top, "Sweeping…", pyatspi.ROLE_LABEL)), None))
    bar = find(progress_dialog, None, pyatspi.ROLE_PROGRESS_BAR)
    value = bar.queryValue()
    check(value.maximumValue == 1000, f"the progress bar runs to {value.maximumValue}")
    moved = wait_for("progress", lambda: value.currentValue)
    stop = find(progress_dialog, "Cancel", pyatspi.ROLE_PUSH_BUTTON)
    wait_for("the focus on Cancel", lambda: is_focused(stop), 10)
    keys("space")
    replay = find(window.main(), "Replay", pyatspi.ROLE_LABEL)
    said = wait_for("the cancelled sweep's line",
                    lambda: "partial" in replay.description and replay.description)
    check(not os.path.exists(out) and os.path.exists(out + ".partial"),
          f"after Cancel: {sorted(os.listdir(os.path.join(work, 'files')))}")
    print(f"PASS: Sweep dialog, the progress bar read at {moved} of 1000, Cancel by the "
          f"keyboard: '{said}'")
    for leftover in os.listdir(os.path.join(work, "files")):
        os.remove(os.path.join(work, "files", leftover))


def basins_dialog(window):
    # Parameters with more than one attractor (the fields' K1), as a user would type them.
    window.activate()
    window.focus(find(window.main(), "Size-Parameter K1", pyatspi.ROLE_TEXT))
    type_text("0.8")
    def open_dialog():
        window.activate()
        keys("alt+f", "b")
        dialog = window.dialog("Basins")
        return dialog, find(dialog, "Starts", pyatspi.ROLE_TEXT), find(dialog, "Steps",
                                                                        pyatspi.ROLE_TEXT)

    dialog, starts, steps = open_dialog()
    ok = find(dialog, "OK", pyatspi.ROLE_PUSH_BUTTON)
    cancel = find(dialog, "Cancel", pyatspi.ROLE_PUSH_BUTTON)
    error = find(dialog, "Basins error", pyatspi.ROLE_LABEL)
    window.reaches(dialog, [starts, steps, ok, cancel], "the Basins dialog")

    cases = [
        ("", "5000", "Starts: '' is not a whole number >= 0"),
        ("many", "5000", "Starts: 'many' is not a whole number >= 0"),
        ("-2", "5000", "Starts: '-2' is not a whole number >= 0"),
        ("0", "5000", "Starts: at least 1"),
        ("12", "x", "Steps: 'x' is not a whole number >= 0"),
        ("12", "9223372036854775808", "Steps: at most 9223372036854775807"),
        ("2000000000000", "5000", "Starts: from 1 to 1000000"),
    ]
    for typed_starts, typed_steps, message in cases:
        for field, text in ((starts, typed_starts), (steps, typed_steps)):
            window.focus(field)
            type_text(text)
        keys("Return")
        wait_for(f"the message '{message}'", lambda: message in error.description, 30)
        said = error.description
        window.alive(f"after Basins {typed_starts!r}, {typed_steps!r}")
        tops = window.top_levels()
        check(len([top for top in tops if role(top) == pyatspi.ROLE_DIALOG and
                   top.getState().contains(pyatspi.STATE_SHOWING)]) == 1,
              f"Basins {typed_starts!r}, {typed_steps!r} opened " +
              ", ".join(describe(top) for top in tops))
        check(not find_all(window.app, "orlimar", pyatspi.ROLE_ALERT),
              f"Basins {typed_starts!r}, {typed_steps!r} showed a message box")
        check(not find_all(window.main(), "Attractors", pyatspi.ROLE_LIST),
              f"Basins {typed_starts!r}, {typed_steps!r} showed a census")
        print(f"PASS: Basins dialog, starts {typed_starts!r}, steps {typed_steps!r}: '{said}', "
              "nothing started")

    for field, text in ((starts, "12"), (steps, "5000")):
        window.focus(field)
        type_text(text)
    keys("Return")
    main = window.main()
    attractors = wait_for("the census's list", lambda: find_all(main, "Attractors",
                                                                  pyatspi.ROLE_LIST))[0]
    verdict = wait_for("the census's verdict", lambda: re.fullmatch(
        r"(\d+) attractors over 12 starts", attractors.description))
    lines = [item.name for item in attractors]
    check(len(lines) == int(verdict.group(1)), f"the list holds {lines}")
    pattern = (r"\d+% \((\d+) of 12 starts\): (period \d+, visible period \d+, \d+ clusters|.+), "
               r"first seed (\d+)")
    counts = [re.fullmatch(pattern, line) for line in lines]
    check(all(counts), f"the attractors read {lines}")
    check(sum(int(match.group(1)) for match in counts) == 12, f"the attractors read {lines}")
    bar = find(main, "Attractor fractions", pyatspi.ROLE_FILLER)
    shares = [line.split(" (", 1)[0] for line in lines]
    check(bar.description == ", ".join(shares),
          f"the bar says '{bar.description}', the list {shares}")
    print(f"PASS: the census read through AT-SPI: '{attractors.description}'; bar "
          f"'{bar.description}'; {lines}")
    return attractors, find(main, "Run the chosen attractor", pyatspi.ROLE_PUSH_BUTTON), counts


def main():
    program, work = sys.argv[1], sys.argv[2]
    processes = Processes()
    try:
        bus = start_bus(processes)
        window = start_window(processes, bus, program, work)
        ring = perturbation(window)
        sweep_dialog(window, work)
        attractors, run_it, counts = basins_dialog(window)

        window.activate()
        main_window = window.main()
        editor = [find(main_window, name, node_role) for name, node_role in [
            ("Population", pyatspi.ROLE_TEXT), ("Less", pyatspi.ROLE_PUSH_BUTTON),
            ("More", pyatspi.ROLE_PUSH_BUTTON)]]
        step = labelled(main_window, "Step", pyatspi.ROLE_COMBO_BOX)
        window.reaches(main_window, [ring, *editor, step, attractors, run_it], "the window")
        print("PASS: Tab reaches the ring, the cell editor and the census panel")

        # The first attractor chosen by the keyboard: its first seed set up, and run.
        window.focus(attractors)
        keys("Home", "Return")
        seed = find(main_window, "Seed", pyatspi.ROLE_TEXT)
        first = counts[0].group(3)
        wait_for(f"seed {first} set up", lambda: text_of(seed) == first, 30)
        steps = step_counter(main_window)
        shown = steps.name
        wait_for("the chosen attractor's run to go on", lambda: steps.name != shown)
        window.alive("at the end")
        print(f"PASS: the first attractor chosen by Enter: seed {first} set up and running; "
              "the window answers")
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        with open(os.path.join(work, "orlimar.log")) as log:
            for line in log:
                print(f"  orlimar: {line}", end="", file=sys.stderr)
        return 1
    finally:
        processes.stop_all()
    return 0


if __name__ == "__main__":
    sys.exit(main())
