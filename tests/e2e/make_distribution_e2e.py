"""launcher-make-distribution writes what a distribution server publishes: documents that the
openssl command decrypts with the key, listed files whose size and xxHash32 match, served under
the folder of their list, and the same content for the same seed."""

import json
import os
import subprocess
import sys

from e2e_support import Workspace, check, decrypt_document, local_path, run_main, xxh32


def main(source_dir, tool):
    workspace = Workspace(source_dir)
    try:
        key_file = workspace.root / "key"
        key_file.write_bytes(os.urandom(32))
        listing, version = workspace.make_distribution(tool, key_file, "--version", "3.4.5", "--files", 5,
                                                       "--size", 70001, "--updates", 2, "--articles")
        check(version == "3.4.5", f"version document holds {version!r}")
        check([len(listing["gameFiles"]), len(listing["updates"])] == [5, 2], "list lengths")
        for folder, entries in (("game-files", listing["gameFiles"]), ("updates", listing["updates"])):
            for entry in entries:
                check(list(entry) == ["name", "path", "size", "modified", "hash", "fileType"], f"keys of {entry}")
                check("\\" in entry["path"] and "/" not in entry["path"], f"server path {entry['path']!r}")
                served = workspace.distribution / folder / local_path(entry["path"])
                check(served.stat().st_size == entry["size"] == 70001, f"size of {served}")
                check(xxh32(served) == entry["hash"], f"hash of {served}")
                check(len(entry["hash"]) == 8 and entry["hash"] == entry["hash"].lower(), "hash form")
        articles = json.loads((workspace.distribution / "articles.bf").read_text())["articles"]
        check(articles and all(list(a) == ["badge", "title", "link", "order", "description"] for a in articles),
              "articles")
        # Same seed, same bytes; a fresh IV makes each encrypted document differ all the same.
        first = (workspace.distribution / "version.fb").read_bytes()
        again, _ = workspace.make_distribution(tool, key_file, "--version", "3.4.5", "--files", 5,
                                               "--size", 70001, "--updates", 2)
        check(again == listing, "a second run with the same seed lists other files")
        check((workspace.distribution / "version.fb").read_bytes() != first, "the IV is not fresh")
        # --from copies a folder's files.
        source = workspace.root / "source"
        (source / "Data" / "enUS").mkdir(parents=True)
        (source / "Data" / "enUS" / "patch-1.MPQ").write_bytes(b"abc")
        (source / "Wow.exe").write_bytes(b"")
        out = workspace.root / "from"
        subprocess.run([tool, "--key-file", key_file, "--out", out, "--from", source], check=True,
                       timeout=60, stdout=subprocess.DEVNULL)
        listed = decrypt_document(out / "listfile.bf", key_file)
        check([(e["path"], e["size"]) for e in listed["gameFiles"]] == [("Data\\enUS\\patch-1.MPQ", 3), ("Wow.exe", 0)],
              f"--from list {listed}")
        check((out / "game-files" / "Data" / "enUS" / "patch-1.MPQ").read_bytes() == b"abc", "--from copy")
        # A key of the wrong length is refused without writing anything.
        short_key = workspace.root / "short"
        short_key.write_bytes(b"x" * 31)
        refused = subprocess.run([tool, "--key-file", short_key, "--out", workspace.root / "none"],
                                 capture_output=True, text=True, timeout=60)
        check(refused.returncode == 1 and "32 bytes" in refused.stderr, f"short key: {refused.stderr!r}")
        check(not (workspace.root / "none").exists(), "a refused run wrote files")
        usage = subprocess.run([tool, "--out", out], capture_output=True, timeout=60)
        check(usage.returncode == 2, "missing --key-file is a usage error")
    finally:
        workspace.close()


if __name__ == "__main__":
    run_main(lambda: main(*sys.argv[1:]), budget=100)
