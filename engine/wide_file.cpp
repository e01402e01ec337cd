#include "engine/wide_file.h"

#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>

bool isDiskFile(FILE* f) {
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    return h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK;
}

FILE* openWideFile(const wchar_t* path, const wchar_t* mode) { return _wfopen(path, mode); }

bool removeWideFile(const wchar_t* path) { return _wremove(path) == 0; }

namespace {

// Opened as _wfopen opens for writing, sharing reading and writing: what
// another program's handle refuses it refuses the save, and a device is
// found by its type without a byte written to it. A hidden or system file
// is refused as _wfopen's CREATE_ALWAYS refuses it.
FileThere examineFile(const wchar_t* path) {
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) {
        return FileThere::Refused;
    }
    const HANDLE h = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileThere::Nothing : FileThere::Refused;
    }
    const bool disk = GetFileType(h) == FILE_TYPE_DISK;
    CloseHandle(h);
    return disk ? FileThere::Writable : FileThere::Refused;
}

// Shared with no one while it is written: no other program sees it half done.
NewFileResult createFile(const wchar_t* path, FILE*& file) {
    const HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        switch (GetLastError()) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return NewFileResult::NameTaken;
        case ERROR_ACCESS_DENIED:
            return NewFileResult::Denied;
        default:
            return NewFileResult::Failed;
        }
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (descriptor == -1) {
        CloseHandle(h);
        DeleteFileW(path);
        return NewFileResult::Failed;
    }
    file = _fdopen(descriptor, "wb");
    if (!file) {
        _close(descriptor);
        DeleteFileW(path);
        return NewFileResult::Failed;
    }
    return NewFileResult::Made;
}

bool finishFile(FILE* file) {
    bool ok = std::fflush(file) == 0;
    ok = FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) && ok;
    // A full disk may only show when the last bytes leave at close.
    return (std::fclose(file) == 0) && ok;
}

// A failed ACL or attribute merge does not fail the save: the old file's
// data would be kept from a save that works today for the sake of its
// permissions.
ReplaceOutcome replaceFile(const wchar_t* replaced, const wchar_t* replacement, const wchar_t* setAside) {
    if (ReplaceFileW(replaced, replacement, setAside, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        return ReplaceOutcome::Replaced;
    }
    // With a backup name, every other failure leaves both names as they were.
    return GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 ? ReplaceOutcome::OldSetAside
                                                                : ReplaceOutcome::NothingReplaced;
}

// Without MOVEFILE_REPLACE_EXISTING: a file that took the name meanwhile is
// not overwritten.
bool moveFile(const wchar_t* from, const wchar_t* to) { return MoveFileExW(from, to, MOVEFILE_WRITE_THROUGH) != 0; }

}  // namespace

#else

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

bool isDiskFile(FILE* f) {
    struct stat info;
    return fstat(fileno(f), &info) == 0 && S_ISREG(info.st_mode);
}

namespace {

// Longest UTF-8 form of a path a save writes to (at most 4 bytes a
// character), with room for the terminator.
constexpr int Utf8PathCapacity = (WidePathCapacity - 1) * 4 + 1;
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

struct Utf8Path {
    char text[Utf8PathCapacity];
};

bool toUtf8Path(const wchar_t* path, Utf8Path& out) { return toUtf8(path, out.text, Utf8PathCapacity); }

FileThere examineFile(const wchar_t* path) {
    Utf8Path p;
    if (!toUtf8Path(path, p)) return FileThere::Refused;
    struct stat info;
    if (stat(p.text, &info) != 0) return errno == ENOENT || errno == ENOTDIR ? FileThere::Nothing : FileThere::Refused;
    if (!S_ISREG(info.st_mode)) return FileThere::Refused;
    // Asked of the file itself, so an immutable file refuses root as well.
    const int descriptor = open(p.text, O_WRONLY | O_NOCTTY);
    if (descriptor == -1) return FileThere::Refused;
    close(descriptor);
    return FileThere::Writable;
}

NewFileResult createFile(const wchar_t* path, FILE*& file) {
    Utf8Path p;
    if (!toUtf8Path(path, p)) return NewFileResult::Failed;
    file = std::fopen(p.text, "wbx");
    if (file) return NewFileResult::Made;
    if (errno == EEXIST) return NewFileResult::NameTaken;
    return errno == EACCES || errno == EPERM ? NewFileResult::Denied : NewFileResult::Failed;
}

bool finishFile(FILE* file) {
    bool ok = std::fflush(file) == 0;
    ok = fsync(fileno(file)) == 0 && ok;
    return (std::fclose(file) == 0) && ok;
}

// rename replaces the old name in one step: no moment without a file there.
ReplaceOutcome replaceFile(const wchar_t* replaced, const wchar_t* replacement, const wchar_t*) {
    Utf8Path from, to;
    if (!toUtf8Path(replacement, from) || !toUtf8Path(replaced, to)) return ReplaceOutcome::NothingReplaced;
    return std::rename(from.text, to.text) == 0 ? ReplaceOutcome::Replaced : ReplaceOutcome::NothingReplaced;
}

bool moveFile(const wchar_t* from, const wchar_t* to) {
    Utf8Path f, t;
    return toUtf8Path(from, f) && toUtf8Path(to, t) && std::rename(f.text, t.text) == 0;
}

}  // namespace

FILE* openWideFile(const wchar_t* path, const wchar_t* mode) {
    Utf8Path p;
    char utf8Mode[Utf8ModeCapacity];
    if (!toUtf8Path(path, p) || !toUtf8(mode, utf8Mode, Utf8ModeCapacity)) return nullptr;
    return std::fopen(p.text, utf8Mode);
}

bool removeWideFile(const wchar_t* path) {
    Utf8Path p;
    return toUtf8Path(path, p) && std::remove(p.text) == 0;
}

#endif

namespace {

FILE* overwriteFile(const wchar_t* path) {
    FILE* f = openWideFile(path, L"wb");
    // A device (nul or com1.wav on Windows, a null or full device elsewhere)
    // opens like a file, takes the bytes or hangs on them, and keeps no sound.
    if (f && !isDiskFile(f)) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

size_t writeFile(const void* bytes, size_t count, FILE* file) { return std::fwrite(bytes, 1, count, file); }

}  // namespace

SaveFileCalls SaveFiles = {examineFile, createFile, overwriteFile, writeFile,
                           finishFile,  replaceFile, moveFile,     removeWideFile};
