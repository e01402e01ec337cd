"""What DPI tools/run.sh gives the program under Wine, from the desktop's
display scale: the rules of tools/desktop_dpi.py, which makes the calls.
Nothing here calls anything.

Wine draws every process at the DPI of LogPixels in HKCU\\Control Panel\\Desktop,
read when the process starts; winecfg's "Screen resolution" writes the same
value. The desktop tells its scale to X programs as the X resource Xft.dpi.
run.sh follows the desktop unless the user chose a DPI in winecfg: a
LogPixels that is not the one run.sh last wrote is the user's, and stays.
Importing it starts nothing."""
import math
import re
from dataclasses import dataclass

WINE_DEFAULT_DPI = 96           # Wine's DPI when no LogPixels is set, and a display scale's 100 %
# The DPIs the program draws for (LeastDpi and GreatestDpi in
# shell/display_scale.h): a desktop's scale is held to them.
LEAST_DPI, GREATEST_DPI = 48, 480

XFT_DPI_LINE = re.compile(r"^Xft\.dpi:[ \t]*(.*?)[ \t]*$", re.M)
# A value line of `wine reg query KEY`: four spaces, name, type, data.
REG_VALUE_LINE = re.compile(r"^    (.+?)    (REG_\w+)(?:    (.*))?$")
LOGPIXELS = "logpixels"         # registry value names are matched without case


@dataclass(frozen=True)
class DpiStep:
    """What run.sh does before starting the program."""
    write: int | None           # the LogPixels to write, or None to leave it as it is
    remove: bool                # whether to take LogPixels away
    remember: int | None        # the LogPixels of run.sh's own afterwards, None when none
    say: str                    # the line it prints


def xft_dpi_text(resources):
    """The text of Xft.dpi in the output of `xrdb -query`, or None when the
    desktop sets none."""
    found = XFT_DPI_LINE.search(resources)
    return found.group(1) if found else None


def logpixels_in_listing(listing):
    """LogPixels in the output of `wine reg query "HKCU\\Control Panel\\Desktop"`,
    or None when the key has none. One that is not a REG_DWORD, as winecfg
    writes it, is not read as its number (Wine 8 drew a REG_SZ "144" at 49
    DPI) and not run.sh's to overwrite: ValueError."""
    for line in listing.splitlines():
        found = REG_VALUE_LINE.match(line.rstrip("\r"))
        if found and found.group(1).lower() == LOGPIXELS:
            kind, data = found.group(2), found.group(3) or ""
            if kind != "REG_DWORD":
                raise ValueError(f"LogPixels is a {kind} ({data!r}), not a REG_DWORD")
            return int(data, 16)
    return None


def remembered_dpi(text):
    """The LogPixels run.sh last wrote, from the file it keeps it in; None
    for anything else."""
    text = text.strip()
    return int(text) if text.isdigit() else None


def desktop_dpi(text):
    """The DPI Xft.dpi's text gives, unrounded; None when it gives none (no
    Xft.dpi, or no positive number)."""
    try:
        value = float(text)
    except (TypeError, ValueError):
        return None
    return value if math.isfinite(value) and value > 0 else None


def whole_dpi(dpi):
    """dpi rounded to a whole number, halves up (Python's round takes them to the even one)."""
    return math.floor(dpi + 0.5)


def held_dpi(dpi):
    """The whole DPI held to what the program draws for."""
    return min(max(whole_dpi(dpi), LEAST_DPI), GREATEST_DPI)


def percent(dpi):
    """The display scale of dpi, as desktops name it (144 is 150 %)."""
    return math.floor(dpi * 100 / WINE_DEFAULT_DPI + 0.5)


def _following_desktop(text, dpi):
    whole = held_dpi(dpi)
    if whole_dpi(dpi) > GREATEST_DPI:
        return f"run: drawing for {whole} DPI ({percent(whole)} %), the most the program draws for; " \
               f"the desktop's Xft.dpi is {text}"
    if whole_dpi(dpi) < LEAST_DPI:
        return f"run: drawing for {whole} DPI ({percent(whole)} %), the least the program draws for; " \
               f"the desktop's Xft.dpi is {text}"
    if whole != dpi:
        return f"run: drawing for {whole} DPI, the desktop's Xft.dpi of {text} rounded ({percent(whole)} %)"
    return f"run: drawing for {whole} DPI, the desktop's Xft.dpi ({percent(whole)} %)"


def choose_dpi(xft_text, current, written):
    """The step for the desktop's Xft.dpi text (None: not set), the prefix's
    LogPixels (None: not set) and the LogPixels run.sh last wrote (None:
    none of its own)."""
    dpi = desktop_dpi(xft_text)
    if current is not None and current != written:
        said = f"run: keeping {current} DPI, set in winecfg"
        if dpi is not None and held_dpi(dpi) != current:
            said += f"; the desktop's Xft.dpi is {xft_text}"
        return DpiStep(None, False, None, said)
    if dpi is None:
        why = "the desktop sets no Xft.dpi" if xft_text is None else f"the desktop's Xft.dpi, {xft_text!r}, is no DPI"
        said = f"run: drawing for {WINE_DEFAULT_DPI} DPI, Wine's default, as {why}"
        if current is None:
            return DpiStep(None, False, None, said)
        return DpiStep(None, True, None, f"{said} (the {current} DPI tools/run.sh set before is taken away)")
    whole = held_dpi(dpi)
    return DpiStep(None if whole == current else whole, False, whole, _following_desktop(xft_text, dpi))
