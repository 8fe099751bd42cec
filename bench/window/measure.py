"""Rounds of the launcher's window at rest beside the bare film window, on one display.

Driven by run.sh, which prepares the display, the server, the game folder and the homes. Each
round starts the launcher and the bare window in turn (the order alternates), and for each:
the time from start to its first sign (the launcher: the first request in the server's log; the
bare window: its first script message), then, after SETTLE seconds, the CPU time of its process
tree over SPAN seconds (utime + stime of every process below it, from /proc), and at the end of
the span the PSS and the private memory of that tree (smaps_rollup). The display server's CPU
over the span is shown beside it, as it does the final drawing for both, and a CPU ratio with it
counted in: either window's frames at times reach the display through a path that moves more
than half of its work into the display server, which the tree's figure alone leaves out.

With first_only set, a round measures the time to the first sign alone and ends each window as
soon as its start is done, so that many short rounds can be run; the median of the rounds' ratios
is given beside the best."""

import json
import os
import signal
import statistics
import subprocess
import sys
import time
from pathlib import Path

TICKS = os.sysconf("SC_CLK_TCK")


def children_map():
    kids = {}
    for entry in os.scandir("/proc"):
        if not entry.name.isdigit():
            continue
        try:
            stat = Path(entry.path, "stat").read_text()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        kids.setdefault(ppid, []).append(int(entry.name))
    return kids


def tree(root):
    kids = children_map()
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(kids.get(pid, []))
    return found


def cpu_ticks(pid):
    try:
        stat = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    fields = stat[stat.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def memory_kib(pid):
    """PSS and private memory (KiB) of one process. PSS shares each library among every process
    on the machine that maps it, so other programs' windows move it; private memory they do not."""
    pss = private = 0
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            if line.startswith("Pss:"):
                pss = int(line.split()[1])
            elif line.startswith(("Private_Clean:", "Private_Dirty:")):
                private += int(line.split()[1])
    except OSError:
        pass
    return pss, private


def names(pids):
    out = []
    for pid in pids:
        try:
            out.append(Path(f"/proc/{pid}/comm").read_text().strip())
        except OSError:
            out.append("(ended)")
    return out


def wait_for(what, test, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = test()
        if value:
            return value
        time.sleep(0.005)
    raise SystemExit(f"timed out waiting for {what}")


def stop(process):
    pids = tree(process.pid)
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    # The web processes end when their parent's connection closes; wait until they have.
    for pid in pids[1:]:
        for _ in range(2000):
            if not Path(f"/proc/{pid}").exists():
                break
            time.sleep(0.005)


class Log:
    def __init__(self, path):
        self.path = Path(path)

    def first_after(self, t0):
        if not self.path.is_file():
            return None
        for line in self.path.read_text().splitlines():
            stamp = float(line.split()[0])
            if stamp >= t0 - 0.001:
                return stamp
        return None

    def requested(self, t0, uri):
        if not self.path.is_file():
            return False
        return any(float(line.split()[0]) >= t0 - 0.001 and line.split()[2] == uri
                   for line in self.path.read_text().splitlines())


def measure(kind, command, env, cwd, first_sign, at_rest, settle, span, xvfb_pid, shot=None, first_only=False):
    out = open(Path(cwd, f"{kind}.out"), "w")
    t0 = time.time()
    process = subprocess.Popen(command, env=env, cwd=cwd, stdout=subprocess.PIPE if kind == "bare" else out,
                               stderr=subprocess.DEVNULL, text=True)
    try:
        first = first_sign(process, t0)
        wait_for(f"the {kind} window at rest", lambda: process.poll() is None and at_rest(t0), 120)
        if first_only:
            return {"first": 1000.0 * (first - t0)}
        time.sleep(settle)
        before = {pid: cpu_ticks(pid) for pid in tree(process.pid)}
        xvfb_before = cpu_ticks(xvfb_pid)
        start = time.monotonic()
        time.sleep(span)
        pids = tree(process.pid)
        after = {pid: cpu_ticks(pid) for pid in pids}
        elapsed = time.monotonic() - start
        xvfb_after = cpu_ticks(xvfb_pid)
        memory_of = {pid: memory_kib(pid) for pid in pids}
        pss_of = {pid: pss for pid, (pss, _) in memory_of.items()}
        pss = sum(pss_of.values())
        private = sum(private for _, private in memory_of.values())
        used_by, pss_by = {}, {}
        for pid, name in zip(pids, names(pids)):
            used_by[name] = used_by.get(name, 0) + (after[pid] or 0) - (before.get(pid) or 0)
            pss_by[name] = pss_by.get(name, 0) + pss_of[pid] / 1024.0
        used = sum(used_by.values())
        if shot:
            subprocess.run(["import", "-window", "root", shot], env=env, check=False)
        return {
            "cpu": 100.0 * used / TICKS / elapsed,
            "xvfb": 100.0 * (xvfb_after - xvfb_before) / TICKS / elapsed,
            "pss": pss / 1024.0,
            "private": private / 1024.0,
            "first": 1000.0 * (first - t0),
            "procs": len(pids),
            "names": names(pids),
            "by": {name: 100.0 * ticks / TICKS / elapsed for name, ticks in used_by.items()},
            "pss_by": pss_by,
        }
    finally:
        if process.poll() is None:
            stop(process)
        out.close()


def main():
    config = json.loads(sys.argv[1])
    rounds, settle, span = config["rounds"], config["settle"], config["span"]
    first_only = config.get("first_only", False)
    xvfb_pid = config["xvfb_pid"]
    env = dict(os.environ, DISPLAY=config["display"], GDK_BACKEND="x11", NO_AT_BRIDGE="1")
    env.pop("WAYLAND_DISPLAY", None)
    log = Log(config["access_log"])

    def home_env(home):
        return dict(env, HOME=home, XDG_DATA_HOME=f"{home}/data", XDG_CACHE_HOME=f"{home}/cache",
                    XDG_CONFIG_HOME=f"{home}/config")

    def launcher_first(process, t0):
        return wait_for("the launcher's first request", lambda: process.poll() is None and log.first_after(t0), 120)

    def launcher_rest(t0):
        return log.requested(t0, "/version.fb") and log.requested(t0, "/articles.bf")

    def bare_first(process, t0):
        line = process.stdout.readline()
        if not line.startswith("first-message "):
            raise SystemExit(f"the bare window said {line!r}")
        return int(line.split()[1]) / 1e6

    programs = {
        "launcher": lambda shot: measure("launcher", [config["launcher"]], home_env(config["launcher_home"]),
                                         config["game"], launcher_first, launcher_rest, settle, span,
                                         xvfb_pid, shot, first_only),
        "bare": lambda shot: measure("bare", [config["bare"], config["film"], config["bare_home"]],
                                     home_env(config["bare_home"]), config["bare_home"], bare_first,
                                     lambda t0: True, settle, span, xvfb_pid, shot, first_only),
    }
    results = {"launcher": [], "bare": []}
    if first_only:
        print(f"{rounds} rounds; the first call and the first message only")
    else:
        print(f"{rounds} rounds; settle {settle} s, then CPU over {span} s; PSS at the end of the span")
    ratios = []
    for r in range(rounds):
        order = ["launcher", "bare"] if r % 2 == 0 else ["bare", "launcher"]
        row = {}
        for kind in order:
            shot = f"{config['shots']}/{kind}-{r + 1}.png" if config.get("shots") else None
            row[kind] = programs[kind](shot)
            results[kind].append(row[kind])
        a, b = row["launcher"], row["bare"]
        ratios.append(a["first"] / b["first"])
        if first_only:
            print(f"round {r + 1} (load {open('/proc/loadavg').read().split()[0]}):"
                  f" launcher first call {a['first']:6.0f} ms | bare first message {b['first']:6.0f} ms"
                  f" | ratio first {ratios[-1]:.2f}", flush=True)
            continue
        print(f"round {r + 1} (load {open('/proc/loadavg').read().split()[0]}):"
              f" launcher cpu {a['cpu']:5.1f}% pss {a['pss']:6.1f} MiB first call {a['first']:6.0f} ms"
              f" (Xvfb {a['xvfb']:4.1f}%) | bare cpu {b['cpu']:5.1f}% pss {b['pss']:6.1f} MiB"
              f" first message {b['first']:6.0f} ms (Xvfb {b['xvfb']:4.1f}%)"
              f" | ratios cpu {a['cpu'] / b['cpu']:.2f} pss {a['pss'] / b['pss']:.2f}"
              f" first {a['first'] / b['first']:.2f}"
              f" cpu with Xvfb {(a['cpu'] + a['xvfb']) / (b['cpu'] + b['xvfb']):.2f}"
              f" private {a['private']:.1f} / {b['private']:.1f} MiB = {a['private'] / b['private']:.2f}", flush=True)
    if first_only:
        firsts = {kind: [r["first"] for r in runs] for kind, runs in results.items()}
        print(f"first call: launcher best {min(firsts['launcher']):.0f} ms median"
              f" {statistics.median(firsts['launcher']):.0f} ms; bare best {min(firsts['bare']):.0f} ms"
              f" median {statistics.median(firsts['bare']):.0f} ms")
        print(f"ratios: of the best {min(firsts['launcher']) / min(firsts['bare']):.2f}, best round"
              f" {min(ratios):.2f}, median of the rounds {statistics.median(ratios):.2f}")
        return
    for runs in results.values():
        for run in runs:
            run["cpu+xvfb"] = run["cpu"] + run["xvfb"]
    best = {kind: {key: min(r[key] for r in runs) for key in ("cpu", "pss", "first", "xvfb", "cpu+xvfb", "private")}
            for kind, runs in results.items()}
    a, b = best["launcher"], best["bare"]
    print(f"best: launcher cpu {a['cpu']:.1f}% pss {a['pss']:.1f} MiB first call {a['first']:.0f} ms;"
          f" bare cpu {b['cpu']:.1f}% pss {b['pss']:.1f} MiB first message {b['first']:.0f} ms")
    print(f"ratios of the best: cpu {a['cpu'] / b['cpu']:.2f} pss {a['pss'] / b['pss']:.2f}"
          f" first {a['first'] / b['first']:.2f} cpu with Xvfb {a['cpu+xvfb'] / b['cpu+xvfb']:.2f}"
          f" private {a['private'] / b['private']:.2f}")
    for kind, runs in results.items():
        shares = ", ".join(f"{name} {min(r['by'].get(name, 0) for r in runs):.1f}%" for name in runs[-1]["by"])
        print(f"{kind} by process (best): {shares}")
        sizes = ", ".join(f"{name} {min(r['pss_by'].get(name, 0) for r in runs):.1f}" for name in runs[-1]["pss_by"])
        print(f"{kind} PSS by process (MiB, least): {sizes}")


if __name__ == "__main__":
    main()
