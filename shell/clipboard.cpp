#include "shell/clipboard.h"

#include "engine/wav_exporter.h"

bool copySoundToClipboard(HWND window) {
    // The clipboard is the system's to give: while another program has it
    // open a copy quietly does nothing, as any copy would.
    if (!OpenClipboard(window)) return false;
    // The one block the system needs: once set, the clipboard owns it and
    // frees it when the next copy, of any program, replaces it.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, WavFileSize);
    bool copied = false;
    if (block) {
        if (void* bytes = GlobalLock(block)) {
            buildWavImage(static_cast<unsigned char*>(bytes));
            GlobalUnlock(block);
            copied = EmptyClipboard() && SetClipboardData(CF_WAVE, block) != nullptr;
        }
        if (!copied) GlobalFree(block);
    }
    CloseClipboard();
    return copied;
}
