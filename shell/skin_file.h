// SkinFile: the larger skins, PNG files the program carries among its
// resources, read by Windows Imaging Component (WIC), which every Windows
// from 7 on has. COM must be initialised on the calling thread.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "shell/skin_image.h"

// Reads the PNG carried as raw-data resource `resource` of program into
// pixels, room for capacity of them: true with *skin its pixels and size;
// false when the resource is missing, will not decode, or does not fit.
bool readSkinFile(HINSTANCE program, int resource, uint32_t* pixels, size_t capacity, SkinImage* skin);
