#include "shell/clipboard.h"

#include "engine/wav_exporter.h"

namespace {

// Clipboard managers and Remote Desktop open the clipboard for a moment
// after every change: the copy tries again over about 100 ms (five pauses)
// before it quietly does nothing, as any copy would.
constexpr int OpenTries = 6;
constexpr DWORD TryPauseMs = 20;

}  // namespace

bool copySoundToClipboard(HWND window) {
    // The block is made and filled before the clipboard is opened, so that
    // a copy with no memory for it leaves the clipboard as it was. Once
    // set, the clipboard owns it and frees it when the next copy, of any
    // program, replaces it.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, WavFileSize);
    if (!block) return false;
    void* bytes = GlobalLock(block);
    if (!bytes) {
        GlobalFree(block);
        return false;
    }
    buildWavImage(static_cast<unsigned char*>(bytes));
    GlobalUnlock(block);

    bool opened = OpenClipboard(window) != 0;
    for (int tried = 1; !opened && tried < OpenTries; ++tried) {
        Sleep(TryPauseMs);
        opened = OpenClipboard(window) != 0;
    }
    if (!opened) {
        GlobalFree(block);
        return false;
    }
    const bool copied = EmptyClipboard() && SetClipboardData(CF_WAVE, block) != nullptr;
    CloseClipboard();
    if (!copied) GlobalFree(block);
    return copied;
}
