#!/usr/bin/python3
"""What one rig's prefix copy costs: the time to make it and the bytes
written, against a full copy of the prefix template (what every rig made
before its copy shared the unchanging files with the template).

    /usr/bin/python3 bench/rig_prefix_copy.py [ROUNDS]
"""
import argparse
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
import rig  # noqa: E402


def written_bytes(folder):
    """Bytes of the files in folder that are its own, not links to the template's."""
    return sum(p.stat().st_size for p in folder.rglob("*")
               if p.is_file() and not p.is_symlink() and p.stat().st_nlink == 1)


def main():
    parser = argparse.ArgumentParser(prog="bench/rig_prefix_copy.py", description=__doc__.split("\n\n")[0])
    parser.add_argument("rounds", type=int, nargs="?", default=5, help="copies of each kind made (default: 5)")
    rounds = parser.parse_args().rounds
    template = Path(rig.wine_settings().get("WINEPREFIX", rig.SOURCE / "build" / "wineprefix"))
    shared, full = [], []
    for _ in range(rounds):
        # Beside the template, as the rig places a copy whose folder is on
        # another file system (a /tmp in memory): a hard link cannot cross one.
        with tempfile.TemporaryDirectory(prefix="zinnetar-bench-", dir=template.parent) as tmp:
            started = time.monotonic()
            rig.copy_prefix(template, Path(tmp) / "shared")
            shared.append(time.monotonic() - started)
            started = time.monotonic()
            subprocess.run(["cp", "-a", str(template), str(Path(tmp) / "full")], check=True)
            full.append(time.monotonic() - started)
            written = written_bytes(Path(tmp) / "shared")
            total = written_bytes(Path(tmp) / "full")
            shutil.rmtree(Path(tmp) / "full")
    print(f"prefix copy sharing the unchanging files: median {sorted(shared)[rounds // 2]:.2f} s, "
          f"{written / 1e6:.1f} MB written")
    print(f"full copy (cp -a): median {sorted(full)[rounds // 2]:.2f} s, {total / 1e6:.0f} MB written")


if __name__ == "__main__":
    main()
