#!/usr/bin/python3
"""No library planted beside the program runs in it: zinnetar.exe unpacked
into a folder of its own (a Downloads folder) with a library of every name
the program or Windows' libraries load for it that is not one of Windows'
Known DLLs planted beside it, and the same in the folder it is started from,
Wine told to search for each of those names as Windows does (native first,
WINEDLLOVERRIDES), and the run command's settings otherwise. Each planted
library (tests/planted_library.cpp) only leaves a mark where it is loaded;
the planted version.dll and msimg32.dll hand every call on to the system's
own, so that even where Wine itself loads them the program goes on working.

One run uses every part of the program: the first frame, N (a new trace),
save... (a file saved), Play (the saved file heard), Ctrl+C (the clipboard
read by another program), the screen reader's view of the window read by
another process, a display scale change (the window at 192 DPI), and the
close mark at its place there. Every part must work, and no planted
library may leave its mark but where Wine, not the program, loaded it, with
the proof judge_marks names: those are not counted, and listed in the
summary as "spoiled by Wine" (Wine's own user32 imports version.dll, before
the program's first line; Wine resolves its themes' delayed import of
msimg32.dll along the default search path). Wine's trace of every library
the program's process loaded (WINEDEBUG=+loaddll,+module) fails a name
that is neither Known, planted, nor one of NOT_PLANTED: a library the
program starts to load, or to make Windows load, gets its planted twin here.

A second start, with every library the program loads itself disabled
(OWN_LIBRARIES), as on a system that has none of them: it starts, makes
sounds, takes a press on save... and a screen reader's request without a
word, and the close mark ends it with 0.

    /usr/bin/python3 tests/shell_system_libraries_test.py [PROGRAM]

PROGRAM is the program to unpack (the build's zinnetar.exe by default),
so the same run can judge an older build's."""
import re
import shutil
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from facts import BIN, DIALOG_TITLE, RATE, SAVE_LABEL, VALUE_WORDS  # noqa: E402
from pe_resources import Image  # noqa: E402
from recordings import wait_for_frames  # noqa: E402
from report import check, finish, keep, not_counted, part, require  # noqa: E402
from rig import windows_path  # noqa: E402
from screen_reader import read_tree  # noqa: E402
from shell_keys_test import clipboard_holds, has_focus, key_makes_new_trace  # noqa: E402
from shell_rig import (ShellRig, closes, face_corners, output_folder, play_and_check, play_to_judge_losses,  # noqa: E402
                       tell_dpi, wait_for_first_frame, window_placed)
from sound_judge import SPOILED_BY_WINE, read_wav_samples  # noqa: E402
from windows7 import KNOWN_DLLS  # noqa: E402

# The names planted, each with who loads it under Wine 8.0 in a run of every
# part (measured with WINEDEBUG=+loaddll, as the run below traces it).
PLANTED = {
    "winmm.dll": "the program, for the sound device and its timers",
    "avrt.dll": "the program, for the feeder thread's scheduling",
    "oleacc.dll": "the program, for the screen reader's view",
    "uiautomationcore.dll": "the program, for UI Automation's view",
    "windowscodecs.dll": "COM, for the skins' decoder (WIC), wherever the program decodes one with it",
    "propsys.dll": "windowscodecs",
    "msacm32.dll": "winmm",
    "mmdevapi.dll": "winmm, through COM",
    "comctl32.dll": "comdlg32 (the manifest takes the common controls 6 from the side-by-side store)",
    "shcore.dll": "shell32",
    "uxtheme.dll": "user32, once the first window is made",
    "msimg32.dll": "uxtheme, as a delayed import",
    "winspool.drv": "comdlg32",
    "compstui.dll": "winspool",
    "version.dll": "Wine's user32, which imports it",
}
# Planted libraries that hand every call on to the system's own: the rest
# export nothing.
FORWARDING = {"version.dll": "planted_version.dll", "msimg32.dll": "planted_msimg32.dll"}
PLANTED_LIBRARY = "planted_library.dll"
# Not planted: the imports of Wine's Known DLLs that Wine loads with them,
# which Windows maps from the system folder with the Known DLL that imports
# them (Microsoft: "the system uses its copy of the known DLL and the known
# DLL's dependent DLLs") or does not have, and Wine's own drivers. Planted,
# they would take the place of Wine's own in every Wine program.
NOT_PLANTED = {
    "kernelbase.dll": "kernel32's import", "ucrtbase.dll": "msvcrt's import in Wine",
    "win32u.dll": "user32's and gdi32's import", "combase.dll": "ole32's import", "zlib1.dll": "Wine's own",
    "winex11.drv": "Wine's display driver", "winepulse.drv": "Wine's sound driver",
    "winealsa.drv": "Wine's sound driver",
}
MARK_FIELDS = 3                 # a mark: the planted library's path, the program's, when it was loaded
WITH_THE_IMPORTS = "with the imports"
TRACE_LINE = re.compile(r"^([0-9a-f]+):([0-9a-f]+):trace:(\w+):(\w+) (.*)$")
# Wine's resolution of a library's delayed import; its lookup of a name,
# along the process's default search path ("(null)") or a path of its own;
# and the path of a bare name's lookup once the search is narrowed.
DELAYED_IMPORT = "LdrResolveDelayLoadedAPI"
LOOKUP = re.compile(r'looking for L"([^"]+)" in (?:\(null\)|L"([^"]*)")')
NARROWED_PATH = "c:\\windows\\system32\\"
DPI_CHANGE = 192
DPI_CHANGE_PLACE = (60, 40)


def plant(folder):
    """Every planted library in folder, under its name."""
    folder.mkdir(parents=True, exist_ok=True)
    for name in PLANTED:
        shutil.copyfile(BIN / FORWARDING.get(name, PLANTED_LIBRARY), folder / name)


def native_first(rig):
    """The rig's DLL overrides with every planted name searched for as
    Windows searches it: native first, then Wine's builtin."""
    names = ",".join(name[:-4] if name.endswith(".dll") else name for name in PLANTED)
    return f"{rig.env.get('WINEDLLOVERRIDES', '')};{names}=n,b".lstrip(";")


def marks_left(marks):
    """The marks the planted libraries left: (library path, program path, when)."""
    if not marks.exists():
        return []
    lines = marks.read_bytes().decode("utf-16-le", errors="replace").splitlines()
    return [tuple(line.split("|")) for line in lines if line.count("|") == MARK_FIELDS - 1]


def program_trace(trace):
    """The lines of Wine's trace (+pid, +loaddll, +module) from the
    program's own process: (thread, channel, function, text)."""
    lines = [m.groups() for m in map(TRACE_LINE.match, trace.read_text(errors="replace").splitlines()) if m]
    program = next((pid for pid, _, channel, _, text in lines
                    if channel == "loaddll" and text.startswith("Loaded") and 'zinnetar.exe"' in text.lower()), None)
    return [(thread, channel, function, text) for pid, thread, channel, function, text in lines if pid == program]


def loaded_libraries(lines):
    """The file names of the libraries the process loaded, in order."""
    paths = [re.match(r'Loaded L"([^"]+)"', text) for _, channel, _, text in lines if channel == "loaddll"]
    names = [m.group(1).replace("\\\\", "\\").rsplit("\\", 1)[-1].lower() for m in paths if m]
    return [name for name in names if name != "zinnetar.exe"]


def unescaped(text):
    """A path as Wine's trace prints it, its backslashes doubled, as Windows has it."""
    return text.replace("\\\\", "\\")


def loaded_along_default_path_narrowed(lines):
    """The paths (lower case) of the libraries Wine loaded for a delayed
    import it looked for along the process's default search path after the
    process had narrowed that search: the thread's last lookup of the
    library's name came right after the delayed import's resolution and was
    along the default path, and some lookup of a bare name before it was
    along the system folder alone."""
    found, before, lookups, narrowed = set(), {}, {}, False
    for thread, channel, function, text in lines:
        if channel == "loaddll" and text.startswith('Loaded L"'):
            path = unescaped(text.split('"')[1]).lower()
            if lookups.get((thread, path.rsplit("\\", 1)[-1])):
                found.add(path)
            continue
        if channel != "module" or function.startswith(("find_", "get_load_order")):
            continue
        lookup = LOOKUP.match(text) if function == "load_dll" else None
        if lookup:
            name, path = lookup.group(1).lower(), lookup.group(2)
            if path is not None and unescaped(path).lower() == NARROWED_PATH and "\\" not in name:
                narrowed = True
            lookups[(thread, name)] = path is None and before.get(thread) == DELAYED_IMPORT and narrowed
        before[thread] = function
    return found


def judge_marks(marks, imported, delayed):
    """No planted library ran in the program, but where the platform, not
    the program, loaded it: with the imports, for a library the program's
    own import table does not name (one of Windows' libraries imports it,
    before the program's first line), or, a path of delayed, for a library's
    delayed import, which Wine 8.0 looks for along the process's default
    search path even once the program has narrowed it (Microsoft documents
    SetDefaultDllDirectories as the search of every later load that names
    no other)."""
    for library, program, when in marks:
        name = library.rsplit("\\", 1)[-1].lower()
        where = "beside the program" if "\\downloads\\" in library.lower() else "in the folder it was started from"
        what = f"the planted {name} {where} ran in the program, loaded {when}"
        if not program.lower().endswith("zinnetar.exe"):
            print(f"the planted {name} {where} ran in another program, {program} ({when})", flush=True)
        elif when == WITH_THE_IMPORTS and name not in imported:
            not_counted(SPOILED_BY_WINE, f"{what} by {PLANTED.get(name, 'a system library')}, before the "
                                         "program's first line")
        elif when != WITH_THE_IMPORTS and library.lower() in delayed:
            not_counted(SPOILED_BY_WINE, f"{what} by {PLANTED.get(name, 'a system library')}: Wine looked for it "
                                         "along the default search path, not the narrowed one")
        else:
            check(False, what)


def judge_loaded(names):
    """Every library the program's process loaded is Known, planted, or one
    that is not planted for its reason; the program's own among them."""
    print("loaded:", " ".join(names), flush=True)
    unplanted = sorted({n for n in names if n not in KNOWN_DLLS and n not in PLANTED and n not in NOT_PLANTED})
    check(not unplanted, f"the program's process loaded libraries that are neither Known DLLs nor planted here: "
                         f"{unplanted}")
    for name in ("winmm.dll", "avrt.dll", "oleacc.dll", "uiautomationcore.dll", "comdlg32.dll"):
        check(name in names, f"the run never loaded {name}: the part that uses it did not run")


def every_part_used(rig, out):
    """N, save..., Play, Ctrl+C, the screen reader's view, a DPI change and
    the close mark, each judged as the test of its own part judges it."""
    if not check(wait_for_first_frame(rig) is not None, "the first frame never showed"):
        return
    television = rig.window_id()
    recording = out / "sink.raw"
    recorder = rig.record(recording)
    wait_for_frames(recording, RATE // 2, 10)
    require(has_focus(rig, television), "the television never had the keyboard focus")
    require(key_makes_new_trace(rig, "n") is not None, "N made no new sound")
    saved = rig.save_through_dialog(out / "saved.wav")
    saved_bytes = saved.read_bytes()
    play_and_check(rig, recording, read_wav_samples(saved), "Play")
    play_to_judge_losses(rig, recording, read_wav_samples(saved), "Play once more to judge a loss")
    rig.stop_recording(recorder)
    rig.key("ctrl+c")
    clipboard_holds(rig, out, saved_bytes, "Ctrl+C")

    client, _, output = read_tree(rig)
    check(client.get("found") == 1 and client.get("name") == "Zinnetar",
          f"the screen reader's process found no view of the window: {output!r}")
    check(VALUE_WORDS.fullmatch(client.get("value", "")) is not None,
          f"the screen reader is told {client.get('value')!r}, not the sound in words")

    how = f"told of {DPI_CHANGE} DPI"
    tell_dpi(rig, DPI_CHANGE, DPI_CHANGE_PLACE, how=how)
    window_placed(rig, DPI_CHANGE_PLACE, how)
    _, close_last = face_corners("Close", DPI_CHANGE)
    closes(rig, close_last, how=f"the close mark's bottom-right pixel at {DPI_CHANGE} DPI")


# The libraries the program loads itself, each with what it goes without
# where the system has none.
OWN_LIBRARIES = {
    "winmm.dll": "sound and fine timers", "avrt.dll": "the sound thread's scheduling class",
    "oleacc.dll": "the screen reader's view", "uiautomationcore.dll": "UI Automation's view",
    "comdlg32.dll": "the save dialog",
}


def without_libraries(rig):
    """The rig's DLL overrides with every library the program loads itself
    disabled, as on a system that has none of them."""
    names = ",".join(name[:-4] for name in OWN_LIBRARIES)
    return f"{rig.env.get('WINEDLLOVERRIDES', '')};{names}=".lstrip(";")


def runs_without_them(rig):
    """Without any of them the program starts, makes sounds, takes a press
    on save... and a screen reader's request quietly, and closes with 0."""
    rig.start_program(env={"WINEDLLOVERRIDES": without_libraries(rig)})
    require(wait_for_first_frame(rig) is not None, "the first frame never showed")
    require(has_focus(rig, rig.window_id()), "the television never had the keyboard focus")
    require(key_makes_new_trace(rig, "n") is not None, "N made no new sound")
    # The press is handled before the N after it, which could not make a
    # sound while a modal dialog held the window.
    rig.press(*SAVE_LABEL)
    check(key_makes_new_trace(rig, "n") is not None, "after save... N made no new sound")
    check(not rig.find_window(DIALOG_TITLE, timeout=0.1), "save... showed a dialog without its library")
    client, _, output = read_tree(rig)
    check(VALUE_WORDS.fullmatch(client.get("value", "") or "") is None,
          f"without oleacc the program's own view answered: {output!r}")
    check(key_makes_new_trace(rig, "n") is not None, "after the screen reader's request N made no new sound")
    closes(rig)


def main():
    program = Path(sys.argv[1]) if len(sys.argv) > 1 else BIN / "zinnetar.exe"
    out = output_folder("shell_system_libraries")
    with part("the run with planted libraries"):
        require(all((BIN / n).exists() for n in (PLANTED_LIBRARY, *FORWARDING.values())),
                "rig: the planted libraries are not built")
        with ShellRig(pulse=True) as rig:
            unpacked, started_from = rig.tmp / "Downloads", rig.tmp / "Desktop"
            plant(unpacked)
            plant(started_from)
            exe = unpacked / "zinnetar.exe"
            shutil.copyfile(program, exe)
            marks, trace = rig.tmp / "marks.txt", out / "loaded.txt"
            settings = {"WINEDLLOVERRIDES": native_first(rig), "ZINNETAR_PLANTED_MARKS": windows_path(marks),
                        "WINEDEBUG": "-all,+pid,+loaddll,+module"}
            with open(trace, "w") as wine_messages:
                rig.start_program(exe=exe, cwd=started_from, stderr=wine_messages, env=settings)
            try:
                every_part_used(rig, out)
            finally:
                rig.end_program()
                if marks.exists():
                    keep("marks.txt", marks)
                lines = program_trace(trace)
                judge_marks(marks_left(marks), Image(program.read_bytes()).imports(),
                            loaded_along_default_path_narrowed(lines))
                judge_loaded(loaded_libraries(lines))
    with part("the run without the libraries it loads itself"):
        with ShellRig(pulse=False) as rig:
            runs_without_them(rig)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
