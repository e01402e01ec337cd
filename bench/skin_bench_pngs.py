#!/usr/bin/python3
"""Writes stand-ins for the 2x and 3x skins until the real ones land: the 1x
skin (resources/skin.bmp) enlarged by PIL's Lanczos filter to 800 x 546 and
1200 x 819, saved as 8-bit RGB PNG with optimize=True, as the real ones are.

    /usr/bin/python3 bench/skin_bench_pngs.py FOLDER

It writes FOLDER/skin-2x.png and FOLDER/skin-3x.png and prints their sizes."""
import sys
from pathlib import Path

from PIL import Image

SOURCE = Path(__file__).resolve().parent.parent
MODEL_WIDTH, MODEL_HEIGHT = 400, 273


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    model = Image.open(SOURCE / "resources" / "skin.bmp").convert("RGB")
    for scale in (2, 3):
        path = folder / f"skin-{scale}x.png"
        model.resize((MODEL_WIDTH * scale, MODEL_HEIGHT * scale), Image.LANCZOS).save(path, "PNG", optimize=True)
        print(f"{path}: {path.stat().st_size} bytes")


if __name__ == "__main__":
    main()
