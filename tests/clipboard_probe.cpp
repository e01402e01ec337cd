// A helper for the whole-program tests, run under Wine beside the program:
// another program reading the clipboard as an audio editor pasting would.
//
//   clipboard_probe FILE    writes the clipboard's CF_WAVE block, whole, to
//                           FILE and prints one line: found=0, or found=1
//                           and size=BYTES (the block's size)
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: clipboard_probe FILE\n");
        return 2;
    }
    if (!OpenClipboard(nullptr)) {
        std::printf("found=0 open=0\n");
        return 0;
    }
    HGLOBAL block = GetClipboardData(CF_WAVE);
    const void* bytes = block ? GlobalLock(block) : nullptr;
    if (!bytes) {
        CloseClipboard();
        std::printf("found=0 open=1\n");
        return 0;
    }
    const SIZE_T size = GlobalSize(block);
    FILE* out = _wfopen(argv[1], L"wb");
    const bool written = out && std::fwrite(bytes, 1, size, out) == size;
    if (out) std::fclose(out);
    GlobalUnlock(block);
    CloseClipboard();
    std::printf("found=1 size=%lu written=%d\n", static_cast<unsigned long>(size), written ? 1 : 0);
    return 0;
}
