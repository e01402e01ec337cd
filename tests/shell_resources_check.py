#!/usr/bin/python3
"""Checks what Windows itself reads from zinnetar.exe before the program
runs: the application manifest (stored as resource type 24, number 1, or
Windows ignores it), the version information Explorer shows, the program
icon, the skins (the bitmap for 96 DPI, the committed PNGs for 192 and 288
as raw data), the subsystem, and the DLLs and calls it imports,
which Windows 7 must have and which must all be Known DLLs, never looked
for beside the program (windows7.py).

    /usr/bin/python3 tests/shell_resources_check.py build/win32/bin/zinnetar.exe

The executable is read as a file (tests/pe_resources.py), so the check
needs neither Wine nor the toolchain."""
import re
import struct
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from pe_resources import (RT_BITMAP, RT_GROUP_ICON, RT_ICON, RT_MANIFEST, RT_RCDATA, RT_VERSION, Image,  # noqa: E402
                          version_strings)
from facts import SKIN_HEIGHT, SKINS, SOURCE, WINDOW_WIDTH, project_version, skin_size  # noqa: E402
from report import check, failures, finish  # noqa: E402
from windows7 import missing_on_windows_7, not_known  # noqa: E402

PROCESS_MANIFEST = 1                    # the manifest Windows reads when it starts the program
ICON_SIZES = [16, 24, 32, 48, 256]      # what Explorer, the taskbar and shortcuts pick from
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
I386 = 0x14C
GUI_SUBSYSTEM = 2

ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
COMPATIBILITY = "urn:schemas-microsoft-com:compatibility.v1"
SETTINGS_2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
SETTINGS_2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}
# Calls the program surely imports: a table read wrongly would find none of them.
SURELY_IMPORTED = [("user32.dll", "CreateWindowExW"), ("kernel32.dll", "LoadLibraryExW"), ("gdi32.dll", "BitBlt")]

RESOURCE_IDS = SOURCE / "resources" / "resource_ids.h"
ICON_FILE = SOURCE / "resources" / "zinnetar.ico"


def resource_number(name):
    """A resource number as resources/resource_ids.h defines it for the program and its scripts."""
    return int(re.search(rf"^#define\s+{name}\s+(\d+)", RESOURCE_IDS.read_text(), re.M).group(1))


SKIN = resource_number("SKIN_BITMAP_RESOURCE")
# The skins for larger scales, kept as the PNG files' own bytes: DPI, file, resource number.
PNG_SKINS = [(dpi, path, resource_number(name)) for dpi, path, name in SKINS if path.suffix == ".png"]
PROGRAM_ICON = resource_number("PROGRAM_ICON_RESOURCE")


def check_manifest(resources):
    check(not any(kind == "RT_MANIFEST" for kind, _ in resources),
          "the manifest is stored under the type name \"RT_MANIFEST\", where Windows ignores it")
    manifests = resources.get((RT_MANIFEST, PROCESS_MANIFEST))
    if not check(manifests and len(manifests) == 1, "no manifest as resource type 24, number 1"):
        return
    try:
        root = ElementTree.fromstring(manifests[0])
    except ElementTree.ParseError as error:
        check(False, f"the manifest is not well-formed XML (Windows refuses to start the program): {error}")
        return
    check(root.tag == f"{{{ASM_V1}}}assembly" and root.get("manifestVersion") == "1.0",
          "the manifest is not an assembly manifest, version 1.0")
    identity = root.find(f"{{{ASM_V1}}}assemblyIdentity")
    check(identity is not None and identity.get("processorArchitecture") in ("x86", "*"),
          "the manifest's own identity is not for a 32-bit x86 program")

    controls = [d for d in root.iter(f"{{{ASM_V1}}}assemblyIdentity")
                if d.get("name") == "Microsoft.Windows.Common-Controls"]
    check(len(controls) == 1 and controls[0].get("version") == "6.0.0.0"
          and controls[0].get("publicKeyToken") == "6595b64144ccf1df"
          and controls[0].get("processorArchitecture") in ("x86", "*"),
          "the manifest does not ask for Common Controls 6 for x86")

    supported = {os.get("Id").lower() for os in root.iter(f"{{{COMPATIBILITY}}}supportedOS")}
    check(supported == set(SUPPORTED_OS), "the supported systems are not exactly Windows 7, 8, 8.1 and 10/11: "
          + ", ".join(SUPPORTED_OS.get(i, i) for i in sorted(supported)))

    aware = [e.text.strip().lower() for e in root.iter(f"{{{SETTINGS_2005}}}dpiAware")]
    awareness = [e.text.strip().lower() for e in root.iter(f"{{{SETTINGS_2016}}}dpiAwareness")]
    # Per monitor, v2 first where Windows 10 has it; "true/pm" for 8.1, which
    # Windows 7 and 8 read as system aware.
    wanted = [v.strip() for v in awareness[0].split(",")] if len(awareness) == 1 else awareness
    check(aware == ["true/pm"] and wanted == ["permonitorv2", "permonitor"],
          f"the program does not declare itself aware per monitor (dpiAware {aware}, dpiAwareness {awareness})")

    levels = [e.get("level") for e in root.iter(f"{{{ASM_V3}}}requestedExecutionLevel")]
    check(levels == ["asInvoker"], f"the program asks for execution level {levels}, not asInvoker")


def check_version(resources):
    versions = resources.get((RT_VERSION, 1))
    if not check(versions and len(versions) == 1, "no version resource"):
        return
    block = versions[0]
    fixed = block.find(b"\xbd\x04\xef\xfe")
    if not check(0 <= fixed < 96, "the version resource has no fixed file information"):
        return
    major, minor, patch = project_version()
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", block, fixed + 8)
    expected_ms, expected_ls = major << 16 | minor, patch << 16
    check((file_ms, file_ls, product_ms, product_ls) == (expected_ms, expected_ls) * 2,
          f"the fixed file and product versions are not the project's {major}.{minor}.{patch}.0")
    strings = version_strings(block)
    check(strings.get("ProductName") == "Zinnetar", f"the product name is {strings.get('ProductName')!r}")
    check(strings.get("OriginalFilename") == "zinnetar.exe", "the original file name is not zinnetar.exe")
    check(bool(strings.get("FileDescription")), "the version resource lacks a file description")
    text = f"{major}.{minor}.{patch}.0"
    for key in ("FileVersion", "ProductVersion"):
        check(strings.get(key) == text, f"the {key} shown is {strings.get(key)!r}, not the project's {text}")


def icon_file_images(data):
    """{side: bytes} of the images in an .ico file (a side of 0 means 256)."""
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    images = {}
    for i in range(count):
        side, _, _, _, _, _, size, at = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images[side or 256] = data[at:at + size]
    return images


def icon_image_problem(side, image):
    """What is wrong with one icon image as Windows reads it, or None: PNG at
    256 pixels, a 32-bit bitmap with its mask below that."""
    if side >= 256:
        if not image.startswith(PNG_SIGNATURE):
            return "is not stored as PNG"
        width, height = struct.unpack_from(">II", image, 16)
        return None if (width, height) == (side, side) else f"is a {width} x {height} PNG"
    if image.startswith(PNG_SIGNATURE):
        return "is stored as PNG, which Windows reads only at 256 pixels"
    header, width, height, _, bits = struct.unpack_from("<IiiHH", image, 0)
    if (header, width, height, bits) != (40, side, 2 * side, 32):
        return f"is a {width} x {height}, {bits}-bit image with a {header}-byte header"
    mask_row = (side + 31) // 32 * 4
    if len(image) != 40 + 4 * side * side + mask_row * side:
        return f"holds {len(image)} bytes, not a colour image and a mask"
    return None


def check_icon(resources):
    groups = [(name, blobs) for (kind, name), blobs in resources.items() if kind == RT_GROUP_ICON]
    if not check(groups, "the program has no icon: Explorer shows it as a blank program"):
        return
    name, blobs = groups[0]
    check(name == PROGRAM_ICON and len(blobs) == 1,
          f"the first icon group, the one Explorer shows, is {name!r}, not the program icon {PROGRAM_ICON}")
    group = blobs[0]
    _, kind, count = struct.unpack_from("<HHH", group, 0)
    entries = [struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i) for i in range(count)]
    sides = sorted(width or 256 for width, *_ in entries)
    check(kind == 1 and sides == ICON_SIZES, f"the program icon holds sizes {sides}, not {ICON_SIZES}")
    committed = icon_file_images(ICON_FILE.read_bytes())
    for width, height, _, _, _, bits, size, number in entries:
        side = width or 256
        images = resources.get((RT_ICON, number))
        if not check(images and len(images) == 1 and len(images[0]) == size,
                     f"the {side}-pixel icon image {number} is missing or of the wrong size"):
            continue
        problem = icon_image_problem(side, images[0])
        check(problem is None, f"the {side}-pixel icon image {problem}")
        check(images[0] == committed.get(side), f"the {side}-pixel icon image is not the one in {ICON_FILE.name}")


def check_skin(resources):
    bitmaps = resources.get((RT_BITMAP, SKIN))
    if not check(bitmaps and len(bitmaps) == 1, f"no bitmap resource {SKIN}"):
        return
    size, width, height, planes, bits = struct.unpack_from("<IiiHH", bitmaps[0], 0)
    check((width, abs(height), bits) == (WINDOW_WIDTH, SKIN_HEIGHT, 24), f"bitmap {SKIN} is {width} x {height}, {bits} bits per pixel")


def check_png_skins(resources):
    for dpi, path, number in PNG_SKINS:
        blobs = resources.get((RT_RCDATA, number))
        if not check(blobs and len(blobs) == 1, f"no raw data resource {number}, the skin for {dpi} DPI"):
            continue
        data = blobs[0]
        if not check(data.startswith(PNG_SIGNATURE) and data[12:16] == b"IHDR", f"resource {number} is not a PNG"):
            continue
        size = struct.unpack_from(">II", data, 16)
        check(size == skin_size(dpi), f"resource {number}, the skin for {dpi} DPI, is %d x %d, not %d x %d"
              % (*size, *skin_size(dpi)))
        check(data == path.read_bytes(), f"resource {number} is not the committed {path.name}")


def main():
    path = sys.argv[1]
    image = Image(Path(path).read_bytes())
    check(image.machine == I386, "the program is not a 32-bit x86 executable")
    check(image.subsystem == GUI_SUBSYSTEM, "the program is not a windowed (GUI subsystem) program")
    imports = image.imports()
    searched = not_known(imports)
    check(not searched, f"the program imports DLLs that are not Known DLLs on every Windows from 7 to 11, which "
                        f"Windows looks for beside the program first: {searched}")
    unread = [f"{dll} {name}" for dll, name in SURELY_IMPORTED if name not in imports.get(dll, [])]
    check(not unread, f"the import table was not read: it lacks {unread}")
    newer = missing_on_windows_7(imports)
    check(not newer, f"the program imports what Windows 7 lacks, so it would not start there: {newer}")
    resources = image.resources()
    check_manifest(resources)
    check_version(resources)
    check_skin(resources)
    check_png_skins(resources)
    check_icon(resources)
    if not failures():
        print(f"{path}: manifest, version, skins, icon, subsystem, Windows 7's imports, all of Known DLLs, as a "
              "Windows user expects")
    return finish()


if __name__ == "__main__":
    sys.exit(main())
