// Files opened by a wide-character path, as the save dialog returns it.
#pragma once
#include <cstdio>

// fopen by a wide path (UTF-16 on Windows; natively wchar_t is UTF-32 and the
// name is passed on as UTF-8). Null when the file cannot be opened.
FILE* openWideFile(const wchar_t* path, const wchar_t* mode);

// True when f is an ordinary file on disk, not a device such as a null or full device.
bool isDiskFile(FILE* f);

// Deletes the file at a wide path; true when it is gone.
bool removeWideFile(const wchar_t* path);
