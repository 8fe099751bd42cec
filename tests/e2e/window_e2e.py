"""The whole application under Xvfb: the real launcher in a temp game folder against nginx on its
built-in address. At start the page checks and downloads by itself; PLAY starts a stand-in Wow.exe;
the close button ends the program with status 0. A screenshot of the page is kept and checked."""

import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

from e2e_support import (Failure, Workspace, check, local_path, log, poll, port_is_open, run_main,
                         skip, start_xvfb, xxh32)

WIDTH, HEIGHT = 1100, 680
PLAY_WIDTH = 140
# What the page shows after a download or a click: seconds on a quiet machine, more than 30 on a
# loaded one.
PAGE_WAIT = 90


def main(source_dir, launcher_exe, make_distribution, key_file, url, frontend_built, keep_dir):
    if not launcher_exe or not Path(launcher_exe).is_file():
        skip("the launcher window is not built yet")
    if frontend_built.upper() in ("OFF", "0", "FALSE", "NO"):
        skip("the page is not built in this configuration (LAUNCHER_BUILD_FRONTEND is off)")
    for tool in ("Xvfb", "xdotool", "import", "convert", "xwininfo"):
        if shutil.which(tool) is None:
            raise Failure(f"{tool} is missing (bash scripts/install-deps.sh installs it)")
    match = re.fullmatch(r"http://(127\.0\.0\.1|localhost):(\d+)/+", url)
    if not match:
        skip(f"the launcher is built for {url}, not for a server on this machine")
    port = int(match.group(2))
    if port_is_open(port):
        raise Failure(f"port {port} on 127.0.0.1 is busy; the launcher is built to talk to {url}, "
                      "so this test needs that port free")
    keep = Path(keep_dir)
    keep.mkdir(parents=True, exist_ok=True)
    workspace = Workspace(source_dir)
    try:
        run(workspace, Path(launcher_exe), Path(make_distribution), Path(key_file), port, keep)
    finally:
        workspace.close()


def run(workspace, launcher_exe, make_distribution, key_file, port, keep):
    listing, version = workspace.make_distribution(
        make_distribution, key_file, "--version", "window-e2e-1", "--files", 6,
        "--size", 3 * 1024 * 1024 + 17, "--updates", 1, "--articles")
    game = workspace.game
    shutil.copy2(launcher_exe, game / "launcher")
    record = workspace.root / "wow-started.txt"
    wow = game / "Wow.exe"
    wow.write_text("#!/bin/sh\n"
                   f"{{ echo \"cwd=$(pwd)\"; echo \"argc=$#\"; echo \"args=$*\"; }} > '{record}'\n")
    wow.chmod(0o755)
    workspace.serve(port)

    display = start_xvfb(workspace)
    home = workspace.root / "home"
    home.mkdir()
    env = dict(os.environ, DISPLAY=display, HOME=str(home), XDG_DATA_HOME=str(home / "data"),
               XDG_CACHE_HOME=str(home / "cache"), XDG_CONFIG_HOME=str(home / "config"),
               GDK_BACKEND="x11", NO_AT_BRIDGE="1")
    env.pop("WAYLAND_DISPLAY", None)
    stdout = open(workspace.root / "launcher.out", "w")
    stderr = open(workspace.root / "launcher.err", "w")
    launcher = workspace.start([str(game / "launcher")], cwd="/", env=env, stdout=stdout, stderr=stderr)

    def launcher_output():
        stdout.flush()
        stderr.flush()
        return ((workspace.root / "launcher.out").read_text() + (workspace.root / "launcher.err").read_text())[-3000:]

    try:
        drive(workspace, launcher, env, listing, version, record, keep)
        launcher = workspace.start([str(game / "launcher")], cwd="/", env=env, stdout=stdout, stderr=stderr)
        drive_restart(workspace, launcher, env)
    except Failure:
        screenshot(env, keep / "window-failure.png")
        log(f"launcher output:\n{launcher_output()}")
        log(f"server log:\n{workspace.access_log()[-3000:]}")
        raise


def drive(workspace, launcher, env, listing, version, record, keep):
    game = workspace.game

    def still_running():
        check(launcher.poll() is None, f"the launcher ended early with status {launcher.returncode}")

    window = poll("the launcher's 1100 x 680 window", lambda: still_running() or find_window(env, launcher.pid), 60)
    log(f"window {window['id']} at {window['x']},{window['y']}")

    # Start-up: the page checks, then downloads everything, then caches the version.
    entries = [("game-files", e) for e in listing["gameFiles"]] + [("updates", e) for e in listing["updates"]]
    cache = game / "version-cache.txt"
    poll("version-cache.txt after the automatic download",
         lambda: still_running() or (cache.is_file() and cache.read_text() == version), 120)
    for source, entry in entries:
        path = game / local_path(entry["path"])
        check(path.is_file(), f"{entry['path']} was not downloaded")
        check(xxh32(path) == entry["hash"], f"{entry['path']} does not match its listed hash")
    check_log = game / "update-checked-files.log"
    check(check_log.is_file(), "update-checked-files.log was not written")
    lines = check_log.read_text().splitlines()
    check(lines and lines[0].startswith("=== Update check at "), f"log header {lines[:1]}")
    check(lines[-1] == f"Total checked: {len(entries)}, needing update: {len(entries)}", f"log footer {lines[-1:]}")
    check(sum("  NEEDS_UPDATE  " in line for line in lines) == len(entries), "log rows")
    check(workspace.requests_for("/articles.bf") >= 1, "the page did not ask for the news")

    # The page marks PLAY ready after the download; wait for its look, then keep a screenshot.
    window = find_window(env, launcher.pid) or window
    shot = keep / "window-screenshot.png"
    poll("the golden PLAY button", lambda: still_running() or (screenshot(env, shot) and play_is_gold(shot, window)), PAGE_WAIT, 0.5)
    # Its look changes with a transition: keep the shot once the button stands still.
    previous = [None]

    def play_settled():
        still_running()
        current = screenshot(env, shot) and play_pixels(shot, window, PLAY_WIDTH, 60, WIDTH - PLAY_WIDTH, HEIGHT - 62)
        settled = current and current == previous[0]
        previous[0] = current
        return settled
    poll("the PLAY button to settle", play_settled, PAGE_WAIT, 0.5)
    check(play_is_gold(shot, window), "PLAY lost its golden look")
    darkest = play_label_darkest(shot, window)
    check(darkest is not None and darkest[0] < 80,
          f"the PLAY label is not dark on the golden button (darkest pixel {darkest})")
    # The background film shows through the empty right column; a still column means no playback.
    # Reported, not asserted: playback depends on the machine's GStreamer decoders.
    later = workspace.root / "later.png"
    time.sleep(1)
    screenshot(env, later)
    region = crop(window, 250, 300, 800, 120)
    changed = subprocess.run(["compare", "-metric", "AE", "-extract", region, str(shot), str(later), "null:"],
                             capture_output=True, text=True, timeout=30).stderr.strip()
    log(f"background film: {changed} pixels of the empty column changed in 1 s")
    colours = distinct_colours(shot, window)
    check(colours > 64, f"the window shows only {colours} colours: a blank page?")
    log(f"screenshot {shot}: {colours} colours in the window, PLAY golden")

    # PLAY starts Wow.exe in the launcher directory without arguments.
    x, y = window["x"] + WIDTH - PLAY_WIDTH // 2, window["y"] + HEIGHT - 30
    move_pointer(env, x, y)
    xdotool(env, "click", 1)
    poll("Wow.exe to start after PLAY", lambda: still_running() or record.is_file() and record.read_text().count("\n") >= 3, PAGE_WAIT)
    started = record.read_text().splitlines()
    check(started[0] == f"cwd={game}", f"Wow.exe started in {started[0]}")
    check(started[1] == "argc=0", f"Wow.exe got arguments: {started[1:]}")
    realmlist = game / "Data" / "enUS" / "realmlist.wtf"
    check(realmlist.is_file(), "PLAY did not write Data/enUS/realmlist.wtf")

    # The page minimises the window after PLAY; without a window manager it may stay or unmap.
    time.sleep(0.5)
    if "IsViewable" not in xwininfo(env, window["id"]):
        xdotool(env, "windowmap", "--sync", window["id"])
    close_window(env, launcher, window)


def drive_restart(workspace, launcher, env):
    """A second start in the same folder: the version shortcut answers, no file list is fetched."""
    def still_running():
        check(launcher.poll() is None, f"the restarted launcher ended early with status {launcher.returncode}")

    # Other programs on this machine may talk to the same port, so the server's log only shows
    # that someone asked; the untouched check log shows that this launcher verified nothing.
    check_log = workspace.game / "update-checked-files.log"
    log_before = check_log.read_bytes()
    versions_before = workspace.requests_for("/version.fb")
    window = poll("the restarted launcher's window", lambda: still_running() or find_window(env, launcher.pid), 60)
    poll("the restarted page's check", lambda: still_running() or workspace.requests_for("/version.fb") > versions_before, 60)
    shot = workspace.root / "restart.png"
    poll("the golden PLAY button after the restart",
         lambda: still_running() or (screenshot(env, shot) and play_is_gold(shot, find_window(env, launcher.pid) or window)), PAGE_WAIT, 0.5)
    check(check_log.read_bytes() == log_before, "the restarted launcher verified the files again")
    close_window(env, launcher, find_window(env, launcher.pid) or window)


def close_window(env, launcher, window):
    x, y = window["x"] + WIDTH - 16 - 14, window["y"] + 14 + 14
    move_pointer(env, x, y)
    xdotool(env, "click", 1)
    try:
        status = launcher.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise Failure("the launcher did not end after its close button was clicked")
    check(status == 0, f"the launcher ended with status {status} after the close button")


def move_pointer(env, x, y):
    # `mousemove --sync` waits for the pointer to move, so it would wait for good when the pointer
    # already stands there (the restart presses the same button): step aside first.
    xdotool(env, "mousemove", x - 5, y + 5)
    xdotool(env, "mousemove", "--sync", x, y)


def xdotool(env, *args):
    result = subprocess.run(["xdotool", *map(str, args)], env=env, capture_output=True, text=True, timeout=20)
    return result.stdout if result.returncode == 0 else ""


def xwininfo(env, window_id):
    return subprocess.run(["xwininfo", "-id", str(window_id)], env=env, capture_output=True,
                          text=True, timeout=20).stdout


def find_window(env, pid):
    for window_id in xdotool(env, "search", "--pid", pid).split():
        info = xwininfo(env, window_id)
        size = re.search(r"Width: (\d+)\s+Height: (\d+)", info)
        place = re.search(r"Absolute upper-left X:\s+(-?\d+)\s+Absolute upper-left Y:\s+(-?\d+)", info)
        if size and place and (int(size.group(1)), int(size.group(2))) == (WIDTH, HEIGHT) \
                and "IsViewable" in info:
            return {"id": window_id, "x": int(place.group(1)), "y": int(place.group(2))}
    return None


def screenshot(env, path):
    result = subprocess.run(["import", "-window", "root", str(path)], env=env,
                            capture_output=True, timeout=30)
    return result.returncode == 0


def crop(window, width, height, dx, dy):
    return f"{width}x{height}+{window['x'] + dx}+{window['y'] + dy}"


def distinct_colours(shot, window):
    result = subprocess.run(["convert", str(shot), "-crop", crop(window, WIDTH, HEIGHT, 0, 0), "+repage",
                             "-format", "%k", "info:"], capture_output=True, text=True, timeout=30)
    return int(result.stdout.strip() or 0)


def play_pixels(shot, window, width, height, dx, dy):
    result = subprocess.run(["convert", str(shot), "-crop", crop(window, width, height, dx, dy), "+repage",
                             "-depth", "8", "txt:-"], capture_output=True, text=True, timeout=30)
    return [tuple(map(int, found)) for found in re.findall(r"^\d+,\d+: \((\d+),(\d+),(\d+)", result.stdout, re.M)]


def play_label_darkest(shot, window):
    """The darkest pixel of the label, found in the rows where the button's left strip is gold."""
    top = HEIGHT - 110
    result = subprocess.run(["convert", str(shot), "-crop", crop(window, PLAY_WIDTH, 110, WIDTH - PLAY_WIDTH, top),
                             "+repage", "-depth", "8", "txt:-"], capture_output=True, text=True, timeout=30)
    pixels = {}
    for x, y, r, g, b in re.findall(r"^(\d+),(\d+): \((\d+),(\d+),(\d+)", result.stdout, re.M):
        pixels[int(x), int(y)] = (int(r), int(g), int(b))

    def gold(pixel):
        r, g, b = pixel
        return r > 120 and r >= g > b and r - b > 80
    rows = [y for y in range(110) if gold(pixels.get((6, y), (0, 0, 0)))]
    label = [pixels[x, y] for y in rows for x in range(PLAY_WIDTH // 2 - 30, PLAY_WIDTH // 2 + 30)
             if (x, y) in pixels]
    return min(label) if label else None


def play_is_gold(shot, window):
    # A strip of the PLAY button left of its label: the ready look is a bright gold gradient,
    # the idle look a dark brown one.
    pixels = play_pixels(shot, window, 8, 50, WIDTH - PLAY_WIDTH + 6, HEIGHT - 56)
    gold = sum(1 for r, g, b in pixels if r > 120 and r >= g > b and r - b > 80)
    return bool(pixels) and gold >= 0.8 * len(pixels)


if __name__ == "__main__":
    if len(sys.argv) != 8:
        sys.exit("usage: window_e2e.py SOURCE_DIR LAUNCHER MAKE_DISTRIBUTION KEY_FILE URL FRONTEND_BUILT KEEP_DIR")
    run_main(lambda: main(*sys.argv[1:]), budget=270)
