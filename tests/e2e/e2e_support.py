"""Helpers of the whole-system tests: a generated distribution served by nginx, temp folders,
the server's own view of its file list, bounded polling, and a virtual display."""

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

SKIP = 77


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def skip(message):
    print(f"SKIP: {message}", flush=True)
    sys.exit(SKIP)


def log(message):
    print(message, flush=True)


def poll(what, predicate, timeout, interval=0.1):
    """Waits for predicate() to become true, at most timeout seconds; fails naming what."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def port_is_open(port):
    with socket.socket() as probe:
        probe.settimeout(0.5)
        return probe.connect_ex(("127.0.0.1", port)) == 0


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def decrypt_document(path, key_file):
    """Decrypts a server document with the openssl command, independently of the launcher's code."""
    data = Path(path).read_bytes()
    key = Path(key_file).read_bytes()
    result = subprocess.run(
        ["openssl", "enc", "-d", "-aes-256-cbc", "-K", key.hex(), "-iv", data[:16].hex()],
        input=data[16:], capture_output=True, timeout=30, check=True)
    return json.loads(result.stdout)


def xxh32(path):
    result = subprocess.run(["xxhsum", "-H32", str(path)], capture_output=True, text=True,
                            timeout=120, check=True)
    return result.stdout.split()[0]


def local_path(listed):
    return listed.replace("\\", "/").lstrip("/")


class Workspace:
    """A temp folder with a distribution, a game folder and a server; everything goes at exit."""

    def __init__(self, source_dir):
        self.source_dir = Path(source_dir)
        self.root = Path(tempfile.mkdtemp(prefix="launcher-e2e-"))
        self.distribution = self.root / "distribution"
        self.game = self.root / "game"
        self.game.mkdir()
        self.port = None
        self.processes = []

    def make_distribution(self, tool, key_file, *args):
        subprocess.run([str(tool), "--key-file", str(key_file), "--out", str(self.distribution),
                        *map(str, args)], check=True, timeout=120, stdout=subprocess.DEVNULL)
        listing = decrypt_document(self.distribution / "listfile.bf", key_file)
        version = decrypt_document(self.distribution / "version.fb", key_file)["version"]
        return listing, version

    def serve(self, port):
        script = self.source_dir / "scripts" / "serve-distribution.sh"
        result = subprocess.run(["bash", str(script), str(self.distribution), str(port)],
                                capture_output=True, text=True, timeout=30)
        if result.returncode != 0:
            raise Failure(f"nginx did not start on port {port}: {result.stderr.strip()}")
        self.port = port
        return result.stdout.strip()

    def access_log(self):
        path = Path(tempfile.gettempdir()) / f"launcher-nginx-{os.getuid()}-{self.port}" / "logs" / "access.log"
        return path.read_text() if path.exists() else ""

    def requests_for(self, url_path):
        pattern = re.compile(r'"GET ' + re.escape(url_path) + r' HTTP')
        return sum(1 for line in self.access_log().splitlines() if pattern.search(line))

    def start(self, args, **kwargs):
        process = subprocess.Popen(args, **kwargs)
        self.processes.append(process)
        return process

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(timeout=5)
        if self.port is not None:
            script = self.source_dir / "scripts" / "serve-distribution.sh"
            subprocess.run(["bash", str(script), "stop", str(self.port)], timeout=30,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.root, ignore_errors=True)


def start_xvfb(workspace, size="1280x800x24"):
    """Starts Xvfb on a free display number; returns the DISPLAY value."""
    read_end, write_end = os.pipe()
    workspace.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", size, "-nolisten", "tcp"],
                    pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 15
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    check(number.strip().isdigit(), "Xvfb did not start")
    return ":" + number.decode().strip()


def run_main(body, budget=None):
    """Runs a test body with the exit statuses ctest expects: 0 pass, 1 fail, 77 skip.
    Within budget seconds (below ctest's own timeout, which kills without clean-up) the body is
    stopped by a failure, so its servers and displays are still taken down."""
    def stop(signum, _frame):
        raise Failure(f"stopped by signal {signum} (time budget {budget} s)")
    signal.signal(signal.SIGTERM, stop)
    if budget:
        signal.signal(signal.SIGALRM, stop)
        signal.alarm(budget)
    try:
        body()
    except Failure as failure:
        print(f"FAIL: {failure}", flush=True)
        sys.exit(1)
    print("PASS", flush=True)
