#include "engine/wide_file.h"

#ifdef _WIN32

#include <io.h>
#include <windows.h>

bool isDiskFile(FILE* f) {
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    return h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK;
}

FILE* openWideFile(const wchar_t* path, const wchar_t* mode) { return _wfopen(path, mode); }

bool removeWideFile(const wchar_t* path) { return _wremove(path) == 0; }

#else

#include <sys/stat.h>

#include <cstdint>

bool isDiskFile(FILE* f) {
    struct stat info;
    return fstat(fileno(f), &info) == 0 && S_ISREG(info.st_mode);
}

namespace {

// Longest UTF-8 form of a path the save dialog can return (260 characters of
// at most 4 bytes each), with room for the terminator.
constexpr int Utf8PathCapacity = 260 * 4 + 1;
constexpr int Utf8ModeCapacity = 16;

// False when the text does not fit or holds a value that is no character.
bool toUtf8(const wchar_t* text, char* out, int capacity) {
    int used = 0;
    for (; *text; ++text) {
        const uint32_t c = static_cast<uint32_t>(*text);
        char bytes[4];
        int count;
        if (c < 0x80) {
            bytes[0] = static_cast<char>(c);
            count = 1;
        } else if (c < 0x800) {
            bytes[0] = static_cast<char>(0xC0 | (c >> 6));
            bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
            count = 2;
        } else if (c < 0x10000) {
            if (c >= 0xD800 && c <= 0xDFFF) return false;
            bytes[0] = static_cast<char>(0xE0 | (c >> 12));
            bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
            count = 3;
        } else if (c < 0x110000) {
            bytes[0] = static_cast<char>(0xF0 | (c >> 18));
            bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
            count = 4;
        } else {
            return false;
        }
        if (used + count >= capacity) return false;
        for (int i = 0; i < count; ++i) out[used++] = bytes[i];
    }
    out[used] = '\0';
    return true;
}

}  // namespace

FILE* openWideFile(const wchar_t* path, const wchar_t* mode) {
    char utf8Path[Utf8PathCapacity];
    char utf8Mode[Utf8ModeCapacity];
    if (!toUtf8(path, utf8Path, Utf8PathCapacity) || !toUtf8(mode, utf8Mode, Utf8ModeCapacity)) return nullptr;
    return std::fopen(utf8Path, utf8Mode);
}

bool removeWideFile(const wchar_t* path) {
    char utf8Path[Utf8PathCapacity];
    return toUtf8(path, utf8Path, Utf8PathCapacity) && std::remove(utf8Path) == 0;
}

#endif
