"""The window under Xvfb, one case per run: gui_test.py CASE LAUNCHER PROBE CLOSE_TOOL PROBES_DIR URL.

LAUNCHER is the product. PROBE is the same program built with a test hook: the page's console goes to
standard error and one extra page script (LAUNCHER_GUI_PROBE_SCRIPT) is added, so a case can see
what the page saw. URL is the built-in distribution address. Each case copies the program into a fresh folder (its launcher directory) and
gives it a private home, so per-user storage never leaks between cases."""

import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

WIDTH, HEIGHT = 1100, 680
TITLE = "Quarn Launcher"
SCREEN = (1280, 800)


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def poll(what, predicate, timeout=60.0, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(interval)


class Session:
    """A private Xvfb, a private home and folder for the program, and the processes started."""

    def __init__(self, tools):
        self.tools = tools
        self.root = Path(tempfile.mkdtemp(prefix="launcher-gui-"))
        self.processes = []
        self.display = self._start_xvfb()
        home = self.root / "home"
        home.mkdir()
        self.env = dict(os.environ, DISPLAY=self.display, HOME=str(home),
                        XDG_DATA_HOME=str(home / "data"), XDG_CACHE_HOME=str(home / "cache"),
                        XDG_CONFIG_HOME=str(home / "config"), GDK_BACKEND="x11", NO_AT_BRIDGE="1")
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("LAUNCHER_GUI_PROBE_SCRIPT", None)
        self.runs = 0

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        self.processes.append(subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
             "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        check(number.strip().isdigit(), "Xvfb did not start")
        return ":" + number.decode().strip()

    def start(self, program, probe=None, linked=False):
        """Starts a copy of the program in its own folder, or through a link to it from another
        folder (then that folder is the launcher's); returns the running App."""
        self.runs += 1
        folder = self.root / "app"
        folder.mkdir(exist_ok=True)
        exe = folder / "launcher"
        if not exe.exists():
            shutil.copy2(program, exe)
        if linked:
            folder = self.root / "linked-game"
            folder.mkdir(exist_ok=True)
            if not (folder / "launcher").is_symlink():
                (folder / "launcher").symlink_to(exe)
            exe = folder / "launcher"
        env = dict(self.env)
        if probe:
            script = self.root / f"probe-{self.runs}.js"
            probes = Path(self.tools["probes"])
            script.write_text((probes / "common.js").read_text() + "\n" + (probes / probe).read_text())
            env["LAUNCHER_GUI_PROBE_SCRIPT"] = str(script)
        out = self.root / f"run-{self.runs}.out"
        err = self.root / f"run-{self.runs}.err"
        process = subprocess.Popen([str(exe)], cwd="/", env=env, stdin=subprocess.DEVNULL,
                                   stdout=open(out, "w"), stderr=open(err, "w"))
        self.processes.append(process)
        return App(self, process, folder, out, err)

    def x(self, *command):
        return subprocess.run(list(command), env=self.env, capture_output=True, text=True, timeout=30)

    def start_window_manager(self):
        self.processes.append(subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        poll("the window manager to take over the screen",
             lambda: "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout)

    def screenshot(self, name):
        keep = os.environ.get("LAUNCHER_GUI_KEEP")
        if keep:
            Path(keep).mkdir(parents=True, exist_ok=True)
            self.x("import", "-window", "root", str(Path(keep) / name))

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.kill()
                process.wait()
        shutil.rmtree(self.root, ignore_errors=True)


class App:
    def __init__(self, session, process, folder, out, err):
        self.session, self.process, self.folder, self.out, self.err = session, process, folder, out, err

    def output(self):
        return self.out.read_text(errors="replace") + self.err.read_text(errors="replace")

    def reports(self):
        found = []
        for line in self.output().splitlines():
            marker = line.find("CONSOLE LOG PROBE ")
            if marker >= 0:
                found.append(json.loads(line[marker + len("CONSOLE LOG PROBE "):]))
        return found

    def report(self, what, timeout=60.0, where=None):
        def find():
            running = self.process.poll() is None
            for entry in self.reports():
                if entry["what"] == what and (where is None or where(entry["value"])):
                    return entry
            if not running:
                self.check_running()
            return None
        return poll(f"the page's report '{what}'", find, timeout)["value"]

    def check_running(self):
        if self.process.poll() is not None:
            raise Failure(f"the launcher ended early with status {self.process.returncode}:\n"
                          f"{self.output()[-2000:]}")

    def window(self):
        def find():
            self.check_running()
            result = self.session.x("xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$")
            ids = result.stdout.split()
            return ids[0] if ids else None
        return poll("the window to be shown", find)

    def geometry(self, window):
        info = self.session.x("xwininfo", "-id", window).stdout
        value = lambda label: int(re.search(rf"{label}:\s+(-?\d+)", info).group(1))
        return {"x": value("Absolute upper-left X"), "y": value("Absolute upper-left Y"),
                "width": value("Width"), "height": value("Height")}

    def wait_centred(self, window):
        """The page centres its window at start and the probes once more: wait for the window to
        be there before pointing at anything in it."""
        centre = ((SCREEN[0] - WIDTH) // 2, (SCREEN[1] - HEIGHT) // 2)
        poll("the window to be centred", lambda: (lambda g: (g["x"], g["y"]) == centre)(self.geometry(window)))
        return self.geometry(window)

    def wait_exit(self, timeout=60.0):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the launcher did not end")


# --- the cases ---

def case_no_display(session):
    env = {key: value for key, value in session.env.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.pop("GDK_BACKEND")
    result = subprocess.run([session.tools["launcher"]], env=env, capture_output=True, text=True,
                            timeout=60, cwd="/")
    check(result.returncode == 101, f"status {result.returncode} without a display, not 101")
    check("error while running the application" in result.stderr,
          f"no message on standard error: {result.stderr!r}")


def case_window(session):
    app = session.start(session.tools["launcher"])
    window = app.window()
    geometry = app.geometry(window)
    check((geometry["width"], geometry["height"]) == (WIDTH, HEIGHT), f"window is {geometry}")
    hints = session.x("xprop", "-id", window, "_MOTIF_WM_HINTS", "_NET_WM_WINDOW_TYPE",
                      "WM_NORMAL_HINTS").stdout
    icon = session.x("xprop", "-len", "8", "-id", window, "_NET_WM_ICON").stdout
    # Motif hints: flags 0x2 (decorations given), decorations 0: no title bar, no border.
    check(re.search(r"_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0", hints),
          f"the window asks for decorations:\n{hints}")
    check("_NET_WM_WINDOW_TYPE_NORMAL" in hints, f"not a normal window:\n{hints}")
    check(f"minimum size: {WIDTH} by {HEIGHT}" in hints and f"maximum size: {WIDTH} by {HEIGHT}" in hints,
          f"the window can be resized:\n{hints}")
    check("Icon (256 x 256)" in icon, f"no 256 x 256 window icon: {icon}")
    # The page centres its window through the bridge as soon as it starts.
    app.wait_centred(window)
    session.screenshot("window.png")
    session.x(session.tools["close_tool"], window)
    status = app.wait_exit()
    check(status == 0, f"closing the window ended the launcher with status {status}")


def case_bridge(session):
    app = session.start(session.tools["probe"], "bridge.js")
    check(app.report("api") == {"launcher": "object", "opener": "object"}, "the global API is missing")
    check(app.report("install_dir") == {"ok": str(app.folder)}, f"get_install_dir: {app.report('install_dir')}")
    check(app.report("global_api") == str(app.folder), "the global API's invoke did not answer")
    for refused in ("greet", "set_size", "global_open_path"):
        answer = app.report(refused)
        check("err" in answer and "not allowed" in answer["err"], f"{refused} was not refused: {answer}")
    version = app.report("global_app_version")
    check(version == {"ok": "0.1.0"}, f"app.version: {version}")
    check(app.report("listen") == {"ok": None}, f"event.listen: {app.report('listen')}")
    check("err" in app.report("not_json"), "a message that is not JSON was not answered with an error")
    event = app.report("event")
    check(event == {"event": "update-check-phase", "payload": "verifying"}, f"event: {event}")
    check("err" in app.report("check"), "the check answered without a distribution server")


def case_zoom(session):
    app = session.start(session.tools["probe"], "zoom.js")
    window = app.window()
    check(app.report("ready")["width"] == WIDTH, "the page is not laid out at its designed width")
    geometry = app.wait_centred(window)
    session.x("xdotool", "mousemove", str(geometry["x"] + 500), str(geometry["y"] + 400))
    for key in ("ctrl+plus", "ctrl+equal", "ctrl+KP_Add", "ctrl+minus", "ctrl+KP_Subtract", "ctrl+0"):
        session.x("xdotool", "key", key)
    session.x("xdotool", "click", "--repeat", "3", "4")  # the wheel, without Ctrl: scrolls only
    session.x("xdotool", "keydown", "ctrl", "click", "--repeat", "3", "4")
    session.x("xdotool", "keyup", "ctrl")
    session.x("xdotool", "key", "x")
    seen = app.report("key", where=lambda value: value["key"] == "x")
    check(seen["width"] == WIDTH and seen["ratio"] == 1, f"the page was zoomed: {seen}")


def case_framework(session):
    """The framework's window queries and application information through the global API script,
    against the window's real size, place, title and flags."""
    app = session.start(session.tools["probe"], "framework.js")
    window = app.window()
    ping = app.report("ping")
    check(ping == {"event": "probe-ping", "payload": {"n": 1}}, f"the emitted event came back as {ping}")
    geometry = app.wait_centred(window)
    pointer = (geometry["x"] + 300, geometry["y"] + 200)
    session.x("xdotool", "mousemove", str(pointer[0]), str(pointer[1]))
    session.x("xdotool", "key", "q")
    answers = app.report("framework")
    ok = lambda value: {"ok": value}
    screen = {"width": SCREEN[0], "height": SCREEN[1]}
    expected = {
        "name": ok("launcher"),
        "version": ok("0.1.0"),
        "identifier": ok("com.vantel.launcher"),
        "bundleType": ok(None),
        "windows": ok(["main"]),
        "title": ok(TITLE),
        "scaleFactor": ok(1),
        "innerPosition": ok({"x": geometry["x"], "y": geometry["y"]}),
        "innerSize": ok({"width": geometry["width"], "height": geometry["height"]}),
        "outerSize": ok({"width": WIDTH, "height": HEIGHT}),
        "isDecorated": ok(False),
        "isResizable": ok(False),
        "isMaximizable": ok(False),
        "isMinimizable": ok(True),
        "isClosable": ok(True),
        "isVisible": ok(True),
        "isMinimized": ok(False),
        "isMaximized": ok(False),
        "isFullscreen": ok(False),
        "isAlwaysOnTop": ok(False),
        "cursorPosition": ok({"x": pointer[0], "y": pointer[1]}),
        "webviewPosition": ok({"x": 0, "y": 0}),
        "webviewSize": ok({"width": WIDTH, "height": HEIGHT}),
        "devtools": {"err": "the developer tools are not enabled in this build"},
        "appData": ok(str(Path(session.env["XDG_DATA_HOME"]) / "com.vantel.launcher")),
        "otherWindow": {"err": "window `settings` not found"},
    }
    for name, value in expected.items():
        check(answers.get(name) == value, f"{name}: {answers.get(name)}, not {value}")
    check((geometry["width"], geometry["height"]) == (WIDTH, HEIGHT), f"window is {geometry}")
    monitor = answers["currentMonitor"].get("ok")
    check(monitor and monitor["size"] == screen and monitor["position"] == {"x": 0, "y": 0}
          and monitor["scaleFactor"] == 1, f"current monitor: {answers['currentMonitor']}")
    check(answers["availableMonitors"] == ok([monitor]), f"monitors: {answers['availableMonitors']}")


def case_film(session):
    app = session.start(session.tools["probe"], "film.js")
    first = app.report("film")
    check(first is not None, "the page has no film")
    playing = app.report("film", where=lambda value: value and (value["error"] or value["time"] > 0.5))
    check(not playing["error"], f"the film does not play: error {playing['error']}")
    check(playing["fetches"] == 1, f"the film was fetched {playing['fetches']} times, not once")
    check(playing["loads"] == ["blob"], f"the film element loaded {playing['loads']}, not the one copy")
    check(len(playing["sources"]) == 1 and playing["sources"][0].endswith(".mp4"),
          f"the film's source element is not back in its place: {playing['sources']}")


def case_close_while_busy(session):
    """A check hangs on a server that never answers; closing the window still ends at once."""
    match = re.fullmatch(r"http://(127\.0\.0\.1|localhost):(\d+)/*", session.tools["url"])
    if not match:
        raise Skip(f"the launcher is built for {session.tools['url']}, not a server on this machine")
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        listener.bind(("127.0.0.1", int(match.group(2))))
    except OSError as error:
        raise Failure(f"the built-in address {session.tools['url']} is busy: {error}")
    listener.listen(8)
    listener.settimeout(60)
    try:
        app = session.start(session.tools["launcher"])
        window = app.window()
        try:
            held, _ = listener.accept()  # the page's check is now running in a task
        except socket.timeout:
            raise Failure("the page's check never reached the server")
        session.x(session.tools["close_tool"], window)
        status = app.wait_exit()
        check(status == 0, f"closing during a check ended the launcher with status {status}")
        held.close()
    finally:
        listener.close()


def case_storage(session):
    first = session.start(session.tools["probe"], "storage.js")
    first.report("stored")
    status = first.wait_exit()
    check(status == 0, f"the page's close ended the launcher with status {status}")
    second = session.start(session.tools["probe"], "storage.js")
    found = second.report("found")
    check(found == {"key": "kept-across-runs", "speed": "7.5"}, f"local storage after a restart: {found}")


def case_drag(session):
    app = session.start(session.tools["probe"], "drag.js")
    window = app.window()
    drag = app.report("drag_point")
    point = drag["point"]
    check(point, "no point of the drag region is reachable")
    before = app.wait_centred(window)
    expected = drag_window(session, app, window, point, before, (137, 71))
    # Released: the window stays where it was dropped.
    session.x("xdotool", "mousemove", str(expected[0] + 600), str(expected[1] + 400))
    session.x("xdotool", "key", "x")
    app.report("key", where=lambda value: value["key"] == "x")
    after = app.geometry(window)
    check((after["x"], after["y"]) == expected, f"the window moved on after the release: {after}")

    # A double press asks for the maximise toggle, which this window does not have.
    press = (expected[0] + point["x"], expected[1] + point["y"])
    session.x("xdotool", "mousemove", str(press[0]), str(press[1]), "click", "--repeat", "2", "--delay", "50", "1")
    session.x("xdotool", "mousemove", str(expected[0] + 600), str(expected[1] + 400), "key", "y")
    app.report("key", where=lambda value: value["key"] == "y")
    after = app.geometry(window)
    check(after == dict(x=expected[0], y=expected[1], width=WIDTH, height=HEIGHT),
          f"a double press on the drag region changed the window: {after}")


def drag_window(session, app, window, point, before, move):
    """Presses on the point of the window, moves by steps, and waits for the window to follow."""
    start = (before["x"] + point["x"], before["y"] + point["y"])
    session.x("xdotool", "mousemove", str(start[0]), str(start[1]), "mousedown", "1")
    for step in (1, 2, 3, 4):
        session.x("xdotool", "mousemove", str(start[0] + move[0] * step // 4),
                  str(start[1] + move[1] * step // 4))
    expected = (before["x"] + move[0], before["y"] + move[1])
    end = (start[0] + move[0], start[1] + move[1])

    # The move starts when the page's request arrives, maybe after the pointer got there; the
    # window catches up on the next motion, so keep the pointer stirring at the end point.
    def followed():
        session.x("xdotool", "mousemove", str(end[0] + 1), str(end[1]), "mousemove", str(end[0]), str(end[1]))
        geometry = app.geometry(window)
        return (geometry["x"], geometry["y"]) == expected
    poll("the window to follow the pointer", followed, interval=0.2)
    session.x("xdotool", "mouseup", "1")
    return expected


def case_window_manager(session):
    """Under a real window manager: no frame around the window, the drag region moves it through
    the manager, the page's minimise button iconifies it, and the manager's close ends it."""
    if shutil.which("openbox") is None:
        raise Failure("openbox is missing (bash scripts/install-deps.sh installs it)")
    session.start_window_manager()
    app = session.start(session.tools["probe"], "controls.js")
    window = app.window()
    controls = app.report("controls")
    check(controls["drag"] and controls["minimize"], f"the page's title bar is not reachable: {controls}")
    before = app.wait_centred(window)
    check((before["width"], before["height"]) == (WIDTH, HEIGHT), f"window is {before}")
    frame = session.x("xprop", "-id", window, "_NET_FRAME_EXTENTS").stdout
    check("= 0, 0, 0, 0" in frame, f"the window manager framed the window: {frame}")
    session.x("xdotool", "mousemove", str(before["x"] + 600), str(before["y"] + 400))
    after = drag_window(session, app, window, controls["drag"], before, (-53, 41))
    point = controls["minimize"]
    session.x("xdotool", "mousemove", str(after[0] + point["x"]), str(after[1] + point["y"]), "click", "1")
    poll("the window to be minimised",
         lambda: "Iconic" in session.x("xprop", "-id", window, "WM_STATE").stdout)
    session.x(session.tools["close_tool"], window)
    status = app.wait_exit()
    check(status == 0, f"closing the minimised window ended the launcher with status {status}")


def case_close_button(session):
    app = session.start(session.tools["probe"], "close_button.js")
    window = app.window()
    point = app.report("close_point")
    check(point, "the page has no reachable titlebar-close button")
    geometry = app.wait_centred(window)
    session.x("xdotool", "mousemove", str(geometry["x"] + point["x"]), str(geometry["y"] + point["y"]),
              "click", "1")
    status = app.wait_exit()
    check(status == 0, f"the close button ended the launcher with status {status}")


def case_opener(session):
    record = session.root / "opened.txt"
    recorder = session.root / "record-url"
    recorder.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{record}'\n")
    recorder.chmod(0o755)
    apps = Path(session.env["XDG_DATA_HOME"]) / "applications"
    apps.mkdir(parents=True)
    schemes = ("http", "https", "ftp", "file")
    (apps / "probe-recorder.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n"
        f"Exec={recorder} %u\nMimeType=" + "".join(f"x-scheme-handler/{s};" for s in schemes) + "\n")
    config = Path(session.env["XDG_CONFIG_HOME"])
    config.mkdir(parents=True)
    (config / "mimeapps.list").write_text(
        "[Default Applications]\n" + "".join(f"x-scheme-handler/{s}=probe-recorder.desktop\n" for s in schemes))

    # The program that the page names for "open with", found on the PATH: it notes how many
    # arguments it got and the first.
    named = session.root / "named-program.txt"
    programs = session.root / "bin"
    programs.mkdir()
    (programs / "launcher-probe-recorder").write_text(
        f"#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" >> '{named}'\n")
    (programs / "launcher-probe-recorder").chmod(0o755)
    session.env["PATH"] = f"{programs}:{session.env.get('PATH', '/usr/bin:/bin')}"

    app = session.start(session.tools["probe"], "opener.js")
    window = app.window()
    points = app.report("link_points")
    check(all(points.values()), f"a probe link is not reachable: {points}")
    for refused in ("file_url", "open_path", "with_refused"):
        answer = app.report(refused)
        check("err" in answer, f"{refused} was not refused: {answer}")
    check(app.report("with") == {"ok": None}, f"open with a named program: {app.report('with')}")
    poll("the named program to note its argument", lambda: named.exists() and len(named.read_text().splitlines()) >= 2)
    check(named.read_text().splitlines() == ["1", "https://example.org/with?a=1&b=$(id);c d"],
          f"the named program got: {named.read_text()!r}")
    geometry = app.wait_centred(window)
    opened = lambda: record.read_text().splitlines() if record.exists() else []

    def click(name):
        point = points[name]
        session.x("xdotool", "mousemove", str(geometry["x"] + point["x"]), str(geometry["y"] + point["y"]),
                  "click", "1")

    click("new-window")
    poll("the link in a new window to reach the system's handler",
         lambda: opened() == ["https://example.org/new-window"])
    click("ftp")
    click("same-window")
    poll("the link in the same window to reach the system's handler", lambda: len(opened()) >= 2)
    check(opened() == ["https://example.org/new-window", "https://example.org/same-window"],
          f"opened: {opened()}")
    session.x("xdotool", "key", "x")
    seen = app.report("key", where=lambda value: value["key"] == "x")
    check(seen["href"].startswith("launcher://localhost/"), f"the window left its pages: {seen['href']}")


def case_navigation(session):
    """Started through a link from a game folder: the page stays the one document it was first
    loaded as, whatever it tries, and the launcher works on the link's folder."""
    app = session.start(session.tools["probe"], "navigation.js", linked=True)
    app.window()
    result = app.report("navigations")
    check(all(result["refused"].values()), f"a navigation to another document went through: {result}")
    check(result["fragment"] == "#section", f"a move within the page was refused: {result}")
    check(result["installDir"] == {"ok": str(app.folder)},
          f"get_install_dir through a link: {result['installDir']}, not {app.folder}")
    session.x("xdotool", "key", "x")
    app.report("key", where=lambda value: value["key"] == "x")
    loads = [entry["value"] for entry in app.reports() if entry["what"] == "load"]
    check(loads == [{"loads": 1, "href": "launcher://localhost/index.html"}], f"the page loaded again: {loads}")


CASES = {name[len("case_"):]: body for name, body in globals().items() if name.startswith("case_")}


def main():
    if len(sys.argv) != 7 or sys.argv[1] not in CASES:
        print(f"usage: gui_test.py {{{'|'.join(CASES)}}} LAUNCHER PROBE CLOSE_TOOL PROBES_DIR URL")
        return 2
    case, launcher, probe, close_tool, probes, url = sys.argv[1:]
    for tool in ("Xvfb", "xdotool", "xwininfo", "xprop", "import"):
        if shutil.which(tool) is None:
            print(f"FAIL: {tool} is missing (bash scripts/install-deps.sh installs it)")
            return 1
    session = Session({"launcher": launcher, "probe": probe, "close_tool": close_tool, "probes": probes,
                       "url": url})
    app_output = ""
    try:
        CASES[case](session)
    except Skip as skip:
        print(f"SKIP: {skip}", flush=True)
        return 77
    except Failure as failure:
        session.screenshot(f"{case}-failure.png")
        for run in range(1, session.runs + 1):
            for suffix in ("out", "err"):
                path = session.root / f"run-{run}.{suffix}"
                if path.exists():
                    app_output += f"--- run {run} {suffix} ---\n{path.read_text(errors='replace')[-3000:]}\n"
        print(f"FAIL: {failure}\n{app_output}", flush=True)
        return 1
    finally:
        session.close()
    print("PASS", flush=True)
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
