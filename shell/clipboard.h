// Clipboard: the current sound handed to other programs as a WAV file in memory.
#pragma once
#include <windows.h>

// Puts the current sound on the clipboard as CF_WAVE, the very bytes save...
// writes, owned by window; false, and the clipboard untouched, when another
// program holds it open through every try (about 100 ms) or the system has
// no memory for it. Only a system that refuses the data once the clipboard
// is emptied leaves it empty.
bool copySoundToClipboard(HWND window);
