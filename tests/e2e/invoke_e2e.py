"""The update engine end to end without a window: launcher-invoke in a game folder against nginx
serving a generated distribution. A check, the download of its answer, then a second check that
the version shortcut answers."""

import json
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from e2e_support import (Failure, Workspace, check, free_port, local_path, log, run_main, skip,
                         xxh32)


def read_answer(command, stdout, stderr, status):
    """The tool's event lines and its one answer line, checked against its exit status."""
    events, answer = [], None
    for line in stdout.splitlines():
        kind, _, rest = line.partition(" ")
        if kind == "event":
            name, _, payload = rest.partition(" ")
            events.append((name, json.loads(payload)))
        elif kind in ("ok", "error"):
            check(answer is None, f"{command}: more than one answer line")
            answer = (kind, json.loads(rest))
        else:
            raise Failure(f"{command}: unexpected output line {line!r}")
    check(answer is not None, f"{command}: no answer (status {status}, stderr {stderr.strip()!r})")
    expected_status = 0 if answer[0] == "ok" else 1
    check(status == expected_status, f"{command}: status {status} after {answer[0]}")
    return events, answer


def invoke(exe, env, command, call=None, timeout=120):
    args = [str(exe), command]
    if call is not None:
        args.append(call)
    result = subprocess.run(args, cwd="/", env=env, capture_output=True, text=True, timeout=timeout)
    return read_answer(command, result.stdout, result.stderr, result.returncode)


def main(source_dir, invoke_exe, make_distribution):
    if not invoke_exe or not Path(invoke_exe).is_file():
        skip("launcher-invoke is not built yet")
    workspace = Workspace(source_dir)
    try:
        run(workspace, Path(invoke_exe), Path(make_distribution))
    finally:
        workspace.close()


def run(workspace, invoke_exe, make_distribution):
    key_file = workspace.root / "document.key"
    key_file.write_bytes(os.urandom(32))
    listing, version = workspace.make_distribution(
        make_distribution, key_file, "--version", " e2e-7\n", "--files", 6, "--size", 300007,
        "--updates", 2, "--articles")
    check(version == " e2e-7\n", "the generated version document")
    game = workspace.game
    shutil.copy2(invoke_exe, game / "launcher-invoke")
    exe = game / "launcher-invoke"

    entries = [("game-files", e) for e in listing["gameFiles"]] + [("updates", e) for e in listing["updates"]]
    # One file already right, one damaged, the rest missing.
    right, damaged = entries[0][1], entries[1][1]
    for entry, content in ((right, None), (damaged, b"not the listed content")):
        target = game / local_path(entry["path"])
        target.parent.mkdir(parents=True, exist_ok=True)
        if content is None:
            shutil.copy2(workspace.distribution / "game-files" / local_path(entry["path"]), target)
        else:
            target.write_bytes(content)

    port = free_port()
    url = workspace.serve(port)
    env = dict(os.environ, LAUNCHER_DISTRIBUTION_URL=url, LAUNCHER_DOCUMENT_KEY_FILE=str(key_file))

    # 1. First check: everything but the right file is scheduled.
    events, answer = invoke(exe, env, "check_for_updates")
    check(answer[0] == "ok", f"check_for_updates answered {answer}")
    check(events == [("update-check-phase", "verifying")], f"check events: {events}")
    expected = [{"path": local_path(e["path"]), "source": source, "size": e["size"]}
                for source, e in entries if e is not right]
    result = answer[1]
    check(result == {"upToDate": False, "filesNeedingUpdate": len(expected), "filesToDownload": expected},
          f"check answer: {json.dumps(result)}")
    check(not (game / "version-cache.txt").exists(), "the check cached a version though files need an update")
    check_log(game / "update-checked-files.log", entries, right, damaged)

    # 2. Download the answer's list, as the page does; the list goes through a file.
    call_file = workspace.root / "download-call.json"
    call_file.write_text(json.dumps({"args": {"filesToDownload": result["filesToDownload"],
                                              "speedLimitMbps": 0}}))
    events, answer = invoke(exe, env, "download_updates", f"@{call_file}")
    check(answer == ("ok", None), f"download_updates answered {answer}")
    check_download_events(events, expected)
    for source, entry in entries:
        path = game / local_path(entry["path"])
        check(path.is_file(), f"{entry['path']} was not written")
        check(path.stat().st_size == entry["size"], f"{entry['path']} has the wrong size")
        check(xxh32(path) == entry["hash"], f"{entry['path']} does not match its listed hash")
        served = workspace.distribution / source / local_path(entry["path"])
        check(path.read_bytes() == served.read_bytes(), f"{entry['path']} differs from the server's file")
    cache = game / "version-cache.txt"
    check(cache.is_file(), "the download did not cache the server's version")
    check(cache.read_bytes() == b"e2e-7", f"version cache holds {cache.read_bytes()!r}")

    # 3. Second check: the version shortcut answers without the file list or the log.
    log_before = (game / "update-checked-files.log").read_bytes()
    lists_before = workspace.requests_for("/listfile.bf")
    check(lists_before == 1, f"the file list was requested {lists_before} times, not once")
    (game / local_path(right["path"])).write_bytes(b"damaged after the download")
    events, answer = invoke(exe, env, "check_for_updates")
    check(answer == ("ok", {"upToDate": True, "filesNeedingUpdate": 0, "filesToDownload": []}),
          f"second check answered {answer}")
    check(events == [], f"second check sent events: {events}")
    check(workspace.requests_for("/listfile.bf") == lists_before, "the second check fetched the file list")
    check((game / "update-checked-files.log").read_bytes() == log_before, "the second check rewrote the log")
    check(workspace.requests_for("/version.fb") >= 3, "not every step asked for the version document")

    # 4. Quick repair finds the file damaged behind the cache's back and drops the cache;
    #    downloading it brings the cache back. A full repair schedules every file.
    damaged_item = next(item for item in expected_all(entries) if item["path"] == local_path(right["path"]))
    events, answer = invoke(exe, env, "repair_check", '{"args":{"mode":"quick"}}')
    check(answer == ("ok", {"upToDate": False, "filesNeedingUpdate": 1, "filesToDownload": [damaged_item]}),
          f"quick repair answered {answer}")
    check(events == [], f"quick repair sent events: {events}")
    check(not cache.exists(), "the repair left the version cache")
    call_file.write_text(json.dumps({"args": {"filesToDownload": [damaged_item]}}))
    events, answer = invoke(exe, env, "download_updates", f"@{call_file}")
    check(answer == ("ok", None) and events[-1] == ("download-complete", {"success": True}),
          f"repair download answered {answer}")
    check(xxh32(game / damaged_item["path"]) == right["hash"], "the repaired file does not match its hash")
    check(cache.read_bytes() == b"e2e-7", "the repair download did not cache the version")
    events, answer = invoke(exe, env, "repair_check", '{"args":{"mode":"full"}}')
    everything = expected_all(entries)
    check(answer == ("ok", {"upToDate": False, "filesNeedingUpdate": len(everything), "filesToDownload": everything}),
          f"full repair answered {answer}")
    log(f"checked {len(entries)} files through launcher-invoke against {url}")


def expected_all(entries):
    return [{"path": local_path(e["path"]), "source": source, "size": e["size"]} for source, e in entries]


def check_log(path, entries, right, damaged):
    check(path.is_file(), "update-checked-files.log was not written")
    text = path.read_text()
    check(text.endswith("\n") and "\r" not in text and "\n\n" not in text, "log line endings")
    lines = text.splitlines()
    check(re.fullmatch(r"=== Update check at \d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC ===", lines[0]),
          f"log header {lines[0]!r}")
    rows = lines[1:-1]
    check(len(rows) == len(entries), f"log has {len(rows)} rows for {len(entries)} entries")
    for row, (source, entry) in zip(rows, entries):
        listed = local_path(entry["path"])
        if entry is right:
            status, actual = "ok", entry["hash"]
        elif entry is damaged:
            status, actual = "NEEDS_UPDATE", xxh32_of(b"not the listed content")
        else:
            status, actual = "NEEDS_UPDATE", "missing"
        want = f"  {source}  {listed}  {status}  expected={entry['hash']}  actual={actual}"
        check(row == want, f"log row {row!r}, wanted {want!r}")
    check(lines[-1] == f"Total checked: {len(entries)}, needing update: {len(entries) - 1}",
          f"log footer {lines[-1]!r}")


def xxh32_of(data):
    result = subprocess.run(["xxhsum", "-H32", "-"], input=data, capture_output=True, timeout=30, check=True)
    return result.stdout.split()[0].decode()


def check_download_events(events, expected):
    check(events and events[-1] == ("download-complete", {"success": True}),
          f"last download event: {events[-1] if events else None}")
    progress = [payload for name, payload in events[:-1] if name == "download-progress"]
    check(len(progress) == len(events) - 1, "events other than progress before download-complete")
    total = sum(item["size"] for item in expected)
    for payload in progress:
        check(payload["totalFiles"] == len(expected), f"totalFiles in {payload}")
        check(payload["totalBytesToDownload"] == total, f"totalBytesToDownload in {payload}")
    for index, item in enumerate(expected):
        ends = [p for p in progress if p["currentFilePath"] == item["path"] and p["currentFileIndex"] == index + 1]
        check(len(ends) == 1, f"one end event for {item['path']}, got {len(ends)}")
        check(ends[0]["currentFileBytes"] == item["size"] and ends[0]["currentFileTotal"] == item["size"],
              f"end event of {item['path']}: {ends[0]}")
    last = progress[-1]
    check(last["totalBytesDownloaded"] == total and last["overallPercent"] == 100,
          f"final progress event: {last}")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: invoke_e2e.py SOURCE_DIR LAUNCHER_INVOKE MAKE_DISTRIBUTION")
    run_main(lambda: main(*sys.argv[1:]), budget=150)
