#!/usr/bin/python3
"""The rule of what Windows 7 lacks (windows7.py), judged on made-up import
tables: the check of the real program (shell_resources_check.py) can only
pass when the program imports nothing newer.

    /usr/bin/python3 tests/windows7_test.py"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from report import check, finish  # noqa: E402
from windows7 import missing_on_windows_7  # noqa: E402

# (what, imports, what Windows 7 is found to lack)
CASES = [
    ("what the program imports today", {"kernel32.dll": ["GetTickCount64", "SetThreadPriority"],
                                        "user32.dll": ["CreateWindowExW", "GetSystemMenu"],
                                        "winmm.dll": ["timeBeginPeriod"]}, []),
    ("a Windows 8 call in kernel32", {"kernel32.dll": ["Sleep", "SetProcessInformation"]},
     ["kernel32.dll SetProcessInformation"]),
    ("a display scale call, in an upper-case DLL name", {"USER32.dll": ["GetDpiForWindow", "GetDC"]},
     ["USER32.dll GetDpiForWindow"]),
    ("a library Windows 7 lacks", {"SHCORE.dll": ["GetDpiForMonitor"]}, ["SHCORE.dll (the whole library)"]),
    ("an API set", {"api-ms-win-core-synch-l1-2-0.dll": ["WaitOnAddress"]},
     ["api-ms-win-core-synch-l1-2-0.dll (the whole library)"]),
    ("the precise clock a newer runtime takes", {"kernel32.dll": ["GetSystemTimePreciseAsFileTime"]},
     ["kernel32.dll GetSystemTimePreciseAsFileTime"]),
    ("a call imported by number", {"oleaut32.dll": ["#2"]}, []),
]


def main():
    for what, imports, expected in CASES:
        got = missing_on_windows_7(imports)
        check(got == expected, f"{what}: found {got}, not {expected}")
    return finish()


if __name__ == "__main__":
    sys.exit(main())
