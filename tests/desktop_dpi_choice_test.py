#!/usr/bin/python3
"""tools/run.sh's choice of the DPI Wine draws the program at
(tools/desktop_dpi_choice.py), on made-up desktops and prefixes: the
desktop's Xft.dpi followed, rounded half up and held to 48..480; a value
set in winecfg kept, told from run.sh's own by what run.sh last wrote;
run.sh's own value taken away when the desktop sets none; and the line it
says for each. Also how it reads `xrdb -query`, `wine reg query` and the
file it remembers its value in.

    /usr/bin/python3 tests/desktop_dpi_choice_test.py"""
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "tools"))
from desktop_dpi_choice import choose_dpi, logpixels_in_listing, remembered_dpi, xft_dpi_text  # noqa: E402
from report import check, finish  # noqa: E402

NO_XFT = "run: drawing for 96 DPI, Wine's default, as the desktop sets no Xft.dpi"

# (case, Xft.dpi's text, the prefix's LogPixels, what run.sh last wrote,
#  then LogPixels written, taken away, what run.sh has written afterwards, the line said)
CHOICES = [
    ("the desktop's 144 in a new prefix", "144", None, None,
     144, False, 144, "run: drawing for 144 DPI, the desktop's Xft.dpi (150 %)"),
    ("run.sh's own 144, the desktop now at 192", "192", 144, 144,
     192, False, 192, "run: drawing for 192 DPI, the desktop's Xft.dpi (200 %)"),
    ("run.sh's own value already the desktop's", "144", 144, 144,
     None, False, 144, "run: drawing for 144 DPI, the desktop's Xft.dpi (150 %)"),
    ("the desktop's 96, written as any other", "96", None, None,
     96, False, 96, "run: drawing for 96 DPI, the desktop's Xft.dpi (100 %)"),
    ("what run.sh wrote is gone, the desktop's value again", "120", None, 144,
     120, False, 120, "run: drawing for 120 DPI, the desktop's Xft.dpi (125 %)"),
    ("winecfg's 120 in a prefix run.sh never wrote to", "192", 120, None,
     None, False, None, "run: keeping 120 DPI, set in winecfg; the desktop's Xft.dpi is 192"),
    ("winecfg's 120 over run.sh's own 144", "192", 120, 144,
     None, False, None, "run: keeping 120 DPI, set in winecfg; the desktop's Xft.dpi is 192"),
    ("winecfg's value, the same as the desktop's", "120", 120, 144,
     None, False, None, "run: keeping 120 DPI, set in winecfg"),
    ("winecfg's value, no Xft.dpi", None, 120, 144,
     None, False, None, "run: keeping 120 DPI, set in winecfg"),
    ("winecfg's 96, which is Wine's default too", "144", 96, None,
     None, False, None, "run: keeping 96 DPI, set in winecfg; the desktop's Xft.dpi is 144"),
    ("run.sh's own 144, no Xft.dpi any more", None, 144, 144,
     None, True, None, NO_XFT + " (the 144 DPI tools/run.sh set before is taken away)"),
    ("no Xft.dpi, no LogPixels", None, None, None, None, False, None, NO_XFT),
    ("no Xft.dpi, what run.sh wrote already gone", None, None, 144, None, False, None, NO_XFT),
    ("a half rounded up, not to the even", "120.5", None, None,
     121, False, 121, "run: drawing for 121 DPI, the desktop's Xft.dpi of 120.5 rounded (126 %)"),
    ("below a half rounded down", "143.49", None, None,
     143, False, 143, "run: drawing for 143 DPI, the desktop's Xft.dpi of 143.49 rounded (149 %)"),
    ("a whole number written with a point", "168.0", 144, 144,
     168, False, 168, "run: drawing for 168 DPI, the desktop's Xft.dpi (175 %)"),
    ("above what the program draws for", "600", None, None,
     480, False, 480, "run: drawing for 480 DPI (500 %), the most the program draws for; the desktop's Xft.dpi is 600"),
    ("just above the most, rounding down to it", "480.4", None, None,
     480, False, 480, "run: drawing for 480 DPI, the desktop's Xft.dpi of 480.4 rounded (500 %)"),
    ("below what the program draws for", "30", 144, 144,
     48, False, 48, "run: drawing for 48 DPI (50 %), the least the program draws for; the desktop's Xft.dpi is 30"),
    ("run.sh's own 480, the desktop beyond it", "960", 480, 480,
     None, False, 480, "run: drawing for 480 DPI (500 %), the most the program draws for; the desktop's Xft.dpi is 960"),
    ("an Xft.dpi that is no number, over run.sh's own", "large", 144, 144,
     None, True, None, "run: drawing for 96 DPI, Wine's default, as the desktop's Xft.dpi, 'large', is no DPI "
                       "(the 144 DPI tools/run.sh set before is taken away)"),
    ("an Xft.dpi of 0", "0", None, None,
     None, False, None, "run: drawing for 96 DPI, Wine's default, as the desktop's Xft.dpi, '0', is no DPI"),
    ("an infinite Xft.dpi", "inf", None, None,
     None, False, None, "run: drawing for 96 DPI, Wine's default, as the desktop's Xft.dpi, 'inf', is no DPI"),
    ("winecfg's value, an Xft.dpi that is no number", "nan", 120, None,
     None, False, None, "run: keeping 120 DPI, set in winecfg"),
]

# (case, the output of `xrdb -query`, the Xft.dpi text in it)
RESOURCES = [
    ("GNOME at 150 %", "Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\nXft.rgba:\trgb\n", "144"),
    ("spaces round a fraction", "Xcursor.size:\t24\nXft.dpi:\t 120.5 \n", "120.5"),
    ("no resources at all", "", None),
    ("other resources only", "Xcursor.size:\t24\nXft.antialias:\t1\n", None),
    ("a longer name that begins alike", "Xft.dpiscale:\t2\n", None),
    ("another program's dpi", "XTerm*dpi:\t200\nxterm.Xft.dpi:\t200\n", None),
    ("an empty value", "Xft.dpi:\n", ""),
]

DESKTOP_KEY_HEAD = "\r\nHKEY_CURRENT_USER\\Control Panel\\Desktop\r\n"
SUBKEYS = "\r\nHKEY_CURRENT_USER\\Control Panel\\Desktop\\WindowMetrics\r\n"

# (case, the output of `wine reg query "HKCU\Control Panel\Desktop"`, LogPixels
#  in it, or ValueError for a LogPixels that is no DPI to Wine)
LISTINGS = [
    ("a new prefix's key", DESKTOP_KEY_HEAD + "    CaretWidth    REG_DWORD    0x1\r\n"
     "    Wallpaper    REG_SZ    \r\n    WheelScrollLines    REG_SZ    3\r\n" + SUBKEYS, None),
    ("winecfg's 120", DESKTOP_KEY_HEAD + "    CaretWidth    REG_DWORD    0x1\r\n"
     "    LogPixels    REG_DWORD    0x78\r\n    Wallpaper    REG_SZ    \r\n" + SUBKEYS, 120),
    ("the largest, in newlines alone", "\nHKEY_CURRENT_USER\\Control Panel\\Desktop\n"
     "    LogPixels    REG_DWORD    0x1e0\n", 480),
    ("a name written in another case", DESKTOP_KEY_HEAD + "    logpixels    REG_DWORD    0x90\r\n", 144),
    ("a value whose name ends alike", DESKTOP_KEY_HEAD + "    MyLogPixels    REG_DWORD    0x90\r\n", None),
    ("a LogPixels of text", DESKTOP_KEY_HEAD + "    LogPixels    REG_SZ    144\r\n", ValueError),
    ("a DWORD that is no number", DESKTOP_KEY_HEAD + "    LogPixels    REG_DWORD    lots\r\n", ValueError),
]

# (case, the file's text, what run.sh last wrote)
WRITTEN = [
    ("a value", "144\n", 144),
    ("no line end", "192", 192),
    ("empty", "", None),
    ("not a number", "a lot\n", None),
    ("negative", "-96\n", None),
]


# Each reader with its cases; a reader that refuses its text raises ValueError.
READERS = [
    ("Xft.dpi in xrdb -query's output", xft_dpi_text, RESOURCES),
    ("LogPixels in wine reg query's output", logpixels_in_listing, LISTINGS),
    ("the remembered value", remembered_dpi, WRITTEN),
]


def reading(reader, text):
    """What reader makes of text, or the ValueError it refuses it with."""
    try:
        return reader(text)
    except ValueError as error:
        return error


def main():
    for case, xft, current, written, write, remove, remember, say in CHOICES:
        step = choose_dpi(xft, current, written)
        got = (step.write, step.remove, step.remember)
        check(got == (write, remove, remember),
              f"{case}: writes {step.write}, takes away: {step.remove}, remembers {step.remember}; "
              f"not {write}, {remove}, {remember}")
        check(step.say == say, f"{case}: says {step.say!r}, not {say!r}")
    for what, reader, cases in READERS:
        for case, text, expected in cases:
            got = reading(reader, text)
            if expected is ValueError:
                check(isinstance(got, ValueError), f"{what}, {case}: read as {got!r}, not refused")
            else:
                check(got == expected, f"{what}, {case}: read as {got!r}, not {expected!r}")
    return finish()


if __name__ == "__main__":
    sys.exit(main())
