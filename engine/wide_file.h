// Files opened by a wide-character path, as the save dialog returns it, and
// the calls a save makes to put a new file where an old one was.
#pragma once
#include <cstddef>
#include <cstdio>

// Characters of the longest path a save writes to, its terminator included:
// what the save dialog returns, and the limit of Windows' file calls (MAX_PATH).
constexpr int WidePathCapacity = 260;

// fopen by a wide path (UTF-16 on Windows; natively wchar_t is UTF-32 and the
// name is passed on as UTF-8). Null when the file cannot be opened.
FILE* openWideFile(const wchar_t* path, const wchar_t* mode);

// True when f is an ordinary file on disk, not a device such as a null or full device.
bool isDiskFile(FILE* f);

// Deletes the file at a wide path; true when it is gone.
bool removeWideFile(const wchar_t* path);

// What a chosen name holds before a save.
enum class FileThere {
    Nothing,   // no file of that name (its folder may be missing too)
    Writable,  // an ordinary disk file this program may open for writing
    Refused,   // something it may not write: a device, a folder, a protected or held file
};

enum class NewFileResult {
    Made,       // created empty and open for writing
    NameTaken,  // a file of that name is there already; it was not touched
    Denied,     // the folder does not let this program create files
    Failed,     // anything else: a missing folder, a name the system rejects, no room
};

enum class ReplaceOutcome {
    Replaced,         // the new file has the old one's name; the old one is at the set-aside name, if kept
    NothingReplaced,  // both files still have their own names
    OldSetAside,      // the new file kept its own name, and the old one is at the set-aside name
};

// The file calls of a save, in one table: the exporter makes them only
// through it, so a run can plant a failure in any one of them.
struct SaveFileCalls {
    // What path holds now, found without a byte written to it.
    FileThere (*examine)(const wchar_t* path);
    // Creates path, which must not exist, for writing; file is set when Made.
    NewFileResult (*create)(const wchar_t* path, FILE*& file);
    // Opens path for writing, emptying it; null when it cannot, or it names no disk file.
    FILE* (*overwrite)(const wchar_t* path);
    // fwrite's contract: the bytes written.
    size_t (*write)(const void* bytes, size_t count, FILE* file);
    // Puts what was written on the disk and closes the file; false when any of it failed.
    bool (*finish)(FILE* file);
    // The replacement file takes the replaced one's name, keeping that file's
    // attributes where the system can; setAside is a free name for the old one.
    ReplaceOutcome (*replace)(const wchar_t* replaced, const wchar_t* replacement, const wchar_t* setAside);
    // Gives a file a name no file has, written through to the disk.
    bool (*move)(const wchar_t* from, const wchar_t* to);
    // Deletes the file at path; true when it is gone (removeWideFile).
    bool (*remove)(const wchar_t* path);
};
extern SaveFileCalls SaveFiles;
