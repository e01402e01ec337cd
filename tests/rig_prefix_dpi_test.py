#!/usr/bin/python3
"""The rig's prefix copy at Wine's default DPI (rig.py's copy_prefix and
without_desktop_dpi), on made-up prefixes: the template is the prefix users
run the program in, where tools/run.sh and winecfg set LogPixels in
HKCU\\Control Panel\\Desktop, and a copy drops exactly that value, so no
test draws at the scale of the screen of whoever ran it last, and the
template keeps it.

    /usr/bin/python3 tests/rig_prefix_dpi_test.py"""
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from report import check, finish  # noqa: E402
from rig import copy_prefix, without_desktop_dpi  # noqa: E402

HEAD = b"WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win32\n\n"
DESKTOP = b'[Control Panel\\\\Desktop] 1798282919\n#time=1dd952887a0032e\n"CaretWidth"=dword:00000001\n'
DESKTOP_REST = b'"DragHeight"="4"\n"Wallpaper"=""\n\n'
METRICS = b'[Control Panel\\\\Desktop\\\\WindowMetrics] 1798282919\n#time=1dd952887a0032e\n'
FONTS = b'[Software\\\\Wine\\\\Fonts] 1798282927\n#time=1dd95288c27a320\n"Codepages"="1252,437"\n'

# (case, a user.reg, what the copy holds)
REGISTRIES = [
    ("run.sh's 144", HEAD + DESKTOP + b'"LogPixels"=dword:00000090\n' + DESKTOP_REST + FONTS,
     HEAD + DESKTOP + DESKTOP_REST + FONTS),
    ("a name in another case, the last value of the last key", HEAD + FONTS + DESKTOP + b'"logpixels"=dword:00000078\n',
     HEAD + FONTS + DESKTOP),
    ("Wine's own font DPI and another key's value stay",
     HEAD + DESKTOP + DESKTOP_REST + METRICS + b'"LogPixels"=dword:00000090\n\n'
     + FONTS + b'"LogPixels"=dword:00000060\n',
     HEAD + DESKTOP + DESKTOP_REST + METRICS + b'"LogPixels"=dword:00000090\n\n'
     + FONTS + b'"LogPixels"=dword:00000060\n'),
    ("a value whose name begins alike", HEAD + DESKTOP + b'"LogPixelsOld"=dword:00000090\n',
     HEAD + DESKTOP + b'"LogPixelsOld"=dword:00000090\n'),
    ("a new prefix", HEAD + DESKTOP + DESKTOP_REST + FONTS, HEAD + DESKTOP + DESKTOP_REST + FONTS),
]


def copied_prefix():
    """A made-up template with winecfg's 120 copied as the rig copies one:
    the copy's user.reg, and the template's after the copy."""
    with tempfile.TemporaryDirectory() as folder:
        template, copy = Path(folder) / "template", Path(folder) / "copy"
        (template / "drive_c" / "windows").mkdir(parents=True)
        (template / "system.reg").write_bytes(HEAD)
        (template / "user.reg").write_bytes(HEAD + DESKTOP + b'"LogPixels"=dword:00000078\n' + DESKTOP_REST)
        copy.mkdir()
        copy_prefix(template, copy)
        return (copy / "user.reg").read_bytes(), (template / "user.reg").read_bytes()


def main():
    for case, registry, expected in REGISTRIES:
        got = without_desktop_dpi(registry)
        check(got == expected, f"{case}: the copy holds\n{got.decode()}\nnot\n{expected.decode()}")
    copied, template = copied_prefix()
    check(copied == HEAD + DESKTOP + DESKTOP_REST, f"the prefix's copy holds\n{copied.decode()}")
    check(b'"LogPixels"=dword:00000078' in template, f"the template lost winecfg's DPI:\n{template.decode()}")
    return finish()


if __name__ == "__main__":
    sys.exit(main())
