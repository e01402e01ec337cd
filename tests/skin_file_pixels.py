#!/usr/bin/python3
"""Writes, as a C++ source for the skin file test (tests/skin_file_test.cpp),
what PIL reads from each larger skin the program carries (facts.py's SKINS
above 96 DPI): its size and a digest of every row, so that the Windows
build's test compares the program's own reading with PIL's row by row
without carrying PIL's pixels. A row's digest is 64-bit FNV-1a over its
pixels' bytes blue, green, red, left to right (the fourth byte of a 32-bit
pixel is left out).

    /usr/bin/python3 tests/skin_file_pixels.py OUTPUT.cpp"""
import re
import sys
from pathlib import Path

import numpy as np
from PIL import Image

sys.path.insert(0, str(Path(__file__).resolve().parent))
from facts import MODEL_DPI, SKINS, SOURCE  # noqa: E402

FNV_OFFSET = np.uint64(0xCBF29CE484222325)
FNV_PRIME = np.uint64(0x100000001B3)


def row_digests(path):
    pixels = np.asarray(Image.open(path).convert("RGB"), dtype=np.uint8)
    bytes_ = pixels[:, :, ::-1].reshape(pixels.shape[0], -1).astype(np.uint64)
    digests = np.full(pixels.shape[0], FNV_OFFSET, dtype=np.uint64)
    with np.errstate(over="ignore"):
        for column in range(bytes_.shape[1]):
            digests = (digests ^ bytes_[:, column]) * FNV_PRIME
    return pixels.shape[1], pixels.shape[0], digests


def resource_number(name):
    ids = (SOURCE / "resources" / "resource_ids.h").read_text()
    return int(re.search(rf"#define {name} (\d+)", ids).group(1))


def main():
    out = ["// Written by tests/skin_file_pixels.py from the skins in resources/.",
           '#include "tests/skin_file_pixels.h"', ""]
    rows = []
    for dpi, path, name in SKINS:
        if dpi == MODEL_DPI:
            continue
        width, height, digests = row_digests(path)
        table = f"Rows{dpi}"
        out.append(f"static const uint64_t {table}[] = {{")
        out.extend("    " + ", ".join(f"0x{int(d):016x}u" for d in digests[i:i + 4]) + ","
                   for i in range(0, len(digests), 4))
        out.append("};")
        rows.append(f'    {{"{path.name}", {dpi}, {resource_number(name)}, {width}, {height}, {table}}},')
    out += ["", "const PilSkin PilSkins[] = {", *rows, "};",
            "const int PilSkinCount = sizeof PilSkins / sizeof PilSkins[0];", ""]
    Path(sys.argv[1]).write_text("\n".join(out))


if __name__ == "__main__":
    main()
