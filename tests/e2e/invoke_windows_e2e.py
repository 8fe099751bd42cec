"""The Windows engine end to end: launcher-invoke.exe under Wine, in a game folder whose name holds
blanks and letters beyond ASCII, against nginx serving a generated distribution on 127.0.0.1. A
check, the download of its answer, a second check that the version shortcut answers, a quick
repair of a file damaged behind the cache's back, and PLAY: the realm files written and a small
Wow.exe started in the game folder."""

import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

from e2e_support import (Workspace, check, decrypt_document, free_port, local_path, log, poll,
                         run_main, skip, xxh32)
from invoke_e2e import check_download_events, check_log, expected_all, read_answer

REALM = "e2e.realm.test"


def windows_path(path):
    """A Linux path as the Windows side sees it: Wine's drive Z: is the root."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


class Wine:
    def __init__(self, loader, prefix):
        self.loader = loader
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")

    def run(self, exe, *args, env=None, timeout=120):
        return subprocess.run([self.loader, str(exe), *map(str, args)], cwd="/",
                              env=dict(self.env, **(env or {})), capture_output=True,
                              timeout=timeout)


def invoke(wine, exe, env, command, call=None):
    args = [command] if call is None else [command, call]
    result = wine.run(exe, *args, env=env)
    stdout = result.stdout.decode("utf-8")
    check("\r" not in stdout, f"{command}: text-mode line ends on standard output")
    return read_answer(command, stdout, result.stderr.decode(errors="replace"), result.returncode)


def main(source_dir, invoke_exe, make_distribution, wow_exe, wine_loader, wine_prefix):
    for program in (invoke_exe, make_distribution, wow_exe, wine_loader):
        if not Path(program).is_file():
            skip(f"{program} is not built")
    if not shutil.which("nginx"):
        skip("nginx is not installed")
    workspace = Workspace(source_dir)
    try:
        run(workspace, Wine(wine_loader, wine_prefix), Path(invoke_exe), Path(make_distribution),
            Path(wow_exe))
    finally:
        workspace.close()


def make_distribution_with(wine, tool, workspace, key_file):
    result = wine.run(tool, "--key-file", windows_path(key_file), "--out",
                      windows_path(workspace.distribution), "--version", " win-3\n", "--files", 5,
                      "--size", 200003, "--updates", 2)
    check(result.returncode == 0,
          f"launcher-make-distribution.exe failed: {result.stderr.decode(errors='replace')}")
    listing = decrypt_document(workspace.distribution / "listfile.bf", key_file)
    version = decrypt_document(workspace.distribution / "version.fb", key_file)["version"]
    check(version == " win-3\n", "the generated version document")
    return listing


def run(workspace, wine, invoke_exe, make_distribution, wow_exe):
    # The key file lies in the game folder too: its path reaches the tool through the environment.
    game = workspace.root / "Game Folder \u00c4\u00f6 \u00e9t\u00e9 \u6e38\u620f"
    game.mkdir()
    # The distribution tool reads its arguments through the ANSI code page: its key is elsewhere.
    server_key = workspace.root / "document.key"
    server_key.write_bytes(os.urandom(32))
    listing = make_distribution_with(wine, make_distribution, workspace, server_key)
    key_file = game / "document key.bin"
    shutil.copy2(server_key, key_file)
    exe = game / "launcher-invoke.exe"
    shutil.copy2(invoke_exe, exe)
    shutil.copy2(wow_exe, game / "Wow.exe")

    entries = [("game-files", e) for e in listing["gameFiles"]] + \
              [("updates", e) for e in listing["updates"]]
    right, damaged = entries[0][1], entries[1][1]
    for entry, content in ((right, None), (damaged, b"not the listed content")):
        target = game / local_path(entry["path"])
        target.parent.mkdir(parents=True, exist_ok=True)
        if content is None:
            shutil.copy2(workspace.distribution / "game-files" / local_path(entry["path"]), target)
        else:
            target.write_bytes(content)

    url = workspace.serve(free_port())
    env = {"LAUNCHER_DISTRIBUTION_URL": url, "LAUNCHER_DOCUMENT_KEY_FILE": windows_path(key_file),
           "LAUNCHER_REALM_HOST": REALM}

    # The tool's own folder, as Windows names it, with its letters intact.
    events, answer = invoke(wine, exe, env, "get_install_dir")
    check(answer == ("ok", windows_path(game)), f"get_install_dir answered {answer}")

    # 1. First check: everything but the right file is scheduled.
    events, answer = invoke(wine, exe, env, "check_for_updates")
    check(answer[0] == "ok", f"check_for_updates answered {answer}")
    check(events == [("update-check-phase", "verifying")], f"check events: {events}")
    expected = [{"path": local_path(e["path"]), "source": source, "size": e["size"]}
                for source, e in entries if e is not right]
    result = answer[1]
    check(result == {"upToDate": False, "filesNeedingUpdate": len(expected),
                     "filesToDownload": expected}, f"check answer: {json.dumps(result)}")
    check_log(game / "update-checked-files.log", entries, right, damaged)

    # 2. Download the answer's list; the call goes through a file in the game folder.
    call_file = game / "download call.json"
    call_file.write_text(json.dumps({"args": {"filesToDownload": result["filesToDownload"],
                                              "speedLimitMbps": 0}}))
    events, answer = invoke(wine, exe, env, "download_updates", "@" + windows_path(call_file))
    check(answer == ("ok", None), f"download_updates answered {answer}")
    check_download_events(events, expected)
    for source, entry in entries:
        path = game / local_path(entry["path"])
        check(path.is_file() and path.stat().st_size == entry["size"],
              f"{entry['path']} was not written whole")
        check(xxh32(path) == entry["hash"], f"{entry['path']} does not match its listed hash")
    check(not list(game.rglob("*.part")), "a staged file was left behind")
    cache = game / "version-cache.txt"
    check(cache.read_bytes() == b"win-3", f"version cache holds {cache.read_bytes()!r}")

    # 3. Second check: the version shortcut answers without the file list.
    lists_before = workspace.requests_for("/listfile.bf")
    (game / local_path(right["path"])).write_bytes(b"damaged after the download")
    events, answer = invoke(wine, exe, env, "check_for_updates")
    check(answer == ("ok", {"upToDate": True, "filesNeedingUpdate": 0, "filesToDownload": []}),
          f"second check answered {answer}")
    check(events == [], f"second check sent events: {events}")
    check(workspace.requests_for("/listfile.bf") == lists_before,
          "the second check fetched the file list")

    # 4. Quick repair finds the damaged file and drops the cache; its download repairs it.
    damaged_item = next(item for item in expected_all(entries)
                        if item["path"] == local_path(right["path"]))
    events, answer = invoke(wine, exe, env, "repair_check", '{"args":{"mode":"quick"}}')
    check(answer == ("ok", {"upToDate": False, "filesNeedingUpdate": 1,
                            "filesToDownload": [damaged_item]}), f"quick repair answered {answer}")
    check(not cache.exists(), "the repair left the version cache")
    call_file.write_text(json.dumps({"args": {"filesToDownload": [damaged_item]}}))
    events, answer = invoke(wine, exe, env, "download_updates", "@" + windows_path(call_file))
    check(answer == ("ok", None) and events[-1] == ("download-complete", {"success": True}),
          f"repair download answered {answer}")
    check(xxh32(game / damaged_item["path"]) == right["hash"],
          "the repaired file does not match its hash")

    # 5. PLAY: the realm files, then the game, quoted, in the game folder.
    events, answer = invoke(wine, exe, env, "launch_game")
    check(answer == ("ok", None), f"launch_game answered {answer}")
    check((game / "WTF" / "Config.wtf").read_bytes() == f'SET realmList "{REALM}"\n'.encode(),
          "WTF\\Config.wtf")
    check((game / "Data" / "enUS" / "realmlist.wtf").read_bytes() ==
          f"set realmlist {REALM}\n".encode(), "Data\\enUS\\realmlist.wtf")
    check(not (game / "Data" / "enGB" / "realmlist.wtf").exists(), "an enGB realm file was made")
    started = game / "started.txt"
    poll("Wow.exe to start", started.exists, timeout=60)
    record = dict(line.split("=", 1) for line in started.read_text(encoding="utf-8").splitlines())
    game_exe = windows_path(game / "Wow.exe")
    check(record["command_line"] == f'"{game_exe}"', f"Wow.exe's command line: {record}")
    check(record["working_dir"] == windows_path(game), f"Wow.exe's working directory: {record}")
    log(f"checked {len(entries)} files and a launch through launcher-invoke.exe against {url}")


if __name__ == "__main__":
    if len(sys.argv) != 7:
        sys.exit("usage: invoke_windows_e2e.py SOURCE_DIR LAUNCHER_INVOKE_EXE MAKE_DISTRIBUTION_EXE "
                 "WOW_EXE WINE WINEPREFIX")
    run_main(lambda: main(*sys.argv[1:]), budget=200)
