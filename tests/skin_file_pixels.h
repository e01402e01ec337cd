// PIL's reading of each larger skin the program carries, as a table written
// at build time by tests/skin_file_pixels.py (its docstring gives the digest).
#pragma once
#include <cstdint>

struct PilSkin {
    const char* file;     // its name in resources/
    unsigned dpi;         // the screen it is painted for
    int resource;         // its number among the program's resources
    int width, height;
    const uint64_t* rows;  // height digests, top row first
};

extern const PilSkin PilSkins[];
extern const int PilSkinCount;
