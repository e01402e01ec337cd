#!/usr/bin/python3
"""The rules of what Windows 7 lacks and of which imports are Known DLLs
(windows7.py), judged on made-up import tables: the check of the real
program (shell_resources_check.py) can only pass when the program imports
nothing newer, and nothing Windows would look for beside the program.

    /usr/bin/python3 tests/windows7_test.py"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from report import check, finish  # noqa: E402
from windows7 import missing_on_windows_7, not_known  # noqa: E402

# (what, imports, what Windows 7 is found to lack)
CASES = [
    ("calls every Windows has", {"kernel32.dll": ["GetTickCount64", "SetThreadPriority"],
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


# (what, imports, the DLLs found not Known on every Windows from 7 to 11)
KNOWN_CASES = [
    ("what the program imports", {"kernel32.dll": ["LoadLibraryExW"], "user32.dll": ["CreateWindowExW"],
                                  "gdi32.dll": ["BitBlt"], "msvcrt.dll": ["memcpy"], "ole32.dll": ["CoInitializeEx"],
                                  "oleaut32.dll": ["SysAllocString"]}, []),
    ("winmm and oleacc, which it imported once", {"kernel32.dll": ["Sleep"], "winmm.dll": ["waveOutOpen"],
                                                  "oleacc.dll": ["LresultFromObject"]}, ["oleacc.dll", "winmm.dll"]),
    ("a Known DLL in upper case", {"COMDLG32.DLL": ["GetSaveFileNameW"]}, []),
    ("the common controls, found through the manifest, not the Known DLLs", {"comctl32.dll": ["InitCommonControls"]},
     ["comctl32.dll"]),
    ("a library Known only from Windows 8.1 on", {"shcore.dll": ["GetDpiForMonitor"]}, ["shcore.dll"]),
    ("a library Known on Windows 7 but no longer on 10", {"wininet.dll": ["InternetOpenW"]}, ["wininet.dll"]),
    ("the version library, searched beside the program", {"version.dll": ["GetFileVersionInfoW"]},
     ["version.dll"]),
]


def main():
    for what, imports, expected in CASES:
        got = missing_on_windows_7(imports)
        check(got == expected, f"{what}: found {got}, not {expected}")
    for what, imports, expected in KNOWN_CASES:
        got = not_known(imports)
        check(got == expected, f"{what}: found {got} not Known, not {expected}")
    return finish()


if __name__ == "__main__":
    sys.exit(main())
