// The WAV file byte for byte, the sample conversion, every refusal
// (unopenable, protected, full device, device names, short writes) leaving
// nothing changed, and a failure at each step of a save (planted in the file
// calls) leaving the old file as it was and no file of the save's own, in a
// temporary folder of its own.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

#include "engine/random_source.h"
#include "engine/sample_generator.h"
#include "engine/wav_exporter.h"
#include "engine/wide_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace {

constexpr int PathCapacity = 1024;

// The header of every file, written out byte by byte.
const unsigned char ExpectedHeader[WavHeaderSize] = {
    'R', 'I', 'F', 'F', 0xAC, 0x58, 0x01, 0x00,  // 88236
    'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
    16, 0, 0, 0,                                 // format chunk size
    1, 0, 1, 0,                                  // PCM, mono
    0x44, 0xAC, 0x00, 0x00,                      // 44100 Hz
    0x88, 0x58, 0x01, 0x00,                      // 88200 bytes per second
    2, 0, 16, 0,                                 // block align, bits
    'd', 'a', 't', 'a', 0x88, 0x58, 0x01, 0x00,  // 88200 bytes of data
};

#ifdef _WIN32
int runInLinuxFolder(const wchar_t* folder, const wchar_t* commands);
#endif

// A fresh folder per test, as a wide path, and paths inside it.
class WavExport : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        swprintf(dir, PathCapacity, L"%lszinnetar-wav-%lu-%lu", temp, GetCurrentProcessId(), GetTickCount());
        ASSERT_TRUE(CreateDirectoryW(dir, nullptr));
#else
        char pattern[] = "/tmp/zinnetar-wav-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        swprintf(dir, PathCapacity, L"%s", pattern);
#endif
        clearSample();
    }

    void TearDown() override {
        // Best effort: the tests leave at most a few small files behind.
#ifdef _WIN32
        if (madeFullDevice) {
            EXPECT_EQ(runInLinuxFolder(dir, L"rm -f full"), 0) << "the test's device node stayed behind";
        }
        wchar_t pattern[PathCapacity];
        swprintf(pattern, PathCapacity, L"%ls\\*", dir);
        WIN32_FIND_DATAW found;
        HANDLE h = FindFirstFileW(pattern, &found);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                wchar_t p[PathCapacity];
                swprintf(p, PathCapacity, L"%ls\\%ls", dir, found.cFileName);
                SetFileAttributesW(p, FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(p);
                RemoveDirectoryW(p);
            } while (FindNextFileW(h, &found));
            FindClose(h);
        }
        RemoveDirectoryW(dir);
#else
        char command[PathCapacity + 16];
        int length = snprintf(command, sizeof command, "rm -rf '%ls'", dir);
        if (length > 0 && length < (int)sizeof command) (void)!system(command);  // a path too long is left, not cut
#endif
    }

    const wchar_t* path(const wchar_t* name) {
        swprintf(scratch, PathCapacity, L"%ls/%ls", dir, name);
        return scratch;
    }

    wchar_t dir[PathCapacity];
    wchar_t scratch[PathCapacity];
    bool madeFullDevice = false;  // a device node of the test's own is in dir (Wine cannot delete it)
};

// Whole file contents; size -1 when it cannot be read.
struct FileBytes {
    long size;
    unsigned char bytes[WavFileSize + 1024];
};

FileBytes Read;

const FileBytes& readFile(const wchar_t* p) {
    Read.size = -1;
    FILE* f = openWideFile(p, L"rb");
    if (f) {
        Read.size = static_cast<long>(fread(Read.bytes, 1, sizeof Read.bytes, f));
        fclose(f);
    }
    return Read;
}

bool exists(const wchar_t* p) {
    FILE* f = openWideFile(p, L"rb");
    if (f) fclose(f);
    return f != nullptr;
}

// The names in a folder, sorted and joined by "|": what a save left there.
struct FolderNames {
    char text[4096];
};

FolderNames Names;

const char* folderNames(const wchar_t* folder) {
    constexpr int MaxNames = 32;
    static char found[MaxNames][256];
    int count = 0;
#ifdef _WIN32
    wchar_t pattern[PathCapacity];
    swprintf(pattern, PathCapacity, L"%ls\\*", folder);
    WIN32_FIND_DATAW entry;
    HANDLE h = FindFirstFileW(pattern, &entry);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const bool dots = wcscmp(entry.cFileName, L".") == 0 || wcscmp(entry.cFileName, L"..") == 0;
            if (dots || count == MaxNames) continue;
            WideCharToMultiByte(CP_UTF8, 0, entry.cFileName, -1, found[count++], 256, nullptr, nullptr);
        } while (FindNextFileW(h, &entry));
        FindClose(h);
    }
#else
    if (DIR* d = opendir(std::string(folder, folder + wcslen(folder)).c_str())) {
        while (dirent* e = readdir(d)) {
            if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0 || count == MaxNames) continue;
            snprintf(found[count++], 256, "%s", e->d_name);
        }
        closedir(d);
    }
#endif
    qsort(found, count, sizeof found[0], [](const void* a, const void* b) {
        return strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
    });
    Names.text[0] = '\0';
    for (int i = 0; i < count; ++i) {
        if (i) strncat(Names.text, "|", sizeof Names.text - strlen(Names.text) - 1);
        strncat(Names.text, found[i], sizeof Names.text - strlen(Names.text) - 1);
    }
    return Names.text;
}

void writeText(const wchar_t* p, const char* text) {
    FILE* f = openWideFile(p, L"wb");
    ASSERT_NE(f, nullptr);
    fputs(text, f);
    fclose(f);
}

// The guard that keeps the exporter from removing what is not its own file:
// a device is no disk file, a file it has just written is.
void expectOnlyTheDiskFileTakenForOne(const wchar_t* device, const wchar_t* diskFile) {
    FILE* f = openWideFile(device, L"wb");
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(isDiskFile(f)) << "the full device was taken for a disk file";
    fclose(f);
    writeText(diskFile, "plain");
    f = openWideFile(diskFile, L"rb");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(isDiskFile(f)) << "an ordinary file was not taken for a disk file";
    fclose(f);
}

int16_t storedSample(const FileBytes& file, int n) {
    const unsigned char* b = file.bytes + WavHeaderSize + 2 * n;
    return static_cast<int16_t>(b[0] | (b[1] << 8));
}

#ifdef _WIN32
constexpr int NotUnderWine = -2;  // runInLinuxFolder: no Linux side to run on
constexpr int NoExitStatus = -1;  // runInLinuxFolder: the commands left no status in time

// Runs shell commands in the Linux folder that folder is under Wine, which
// starts a Linux program but gives no handle to wait on: the commands leave
// their exit status in a file, and this waits for that. Returns the status.
int runInLinuxFolder(const wchar_t* folder, const wchar_t* commands) {
    using UnixFileName = char*(CDECL*)(const wchar_t*);
    const auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (!unixFileName) return NotUnderWine;
    char* linuxFolder = unixFileName(folder);
    if (!linuxFolder) return NotUnderWine;
    wchar_t wideLinuxFolder[PathCapacity];
    int length = 0;
    for (const char* c = linuxFolder; *c && length < PathCapacity - 1; ++c) {
        wideLinuxFolder[length++] = static_cast<unsigned char>(*c);
    }
    wideLinuxFolder[length] = L'\0';
    HeapFree(GetProcessHeap(), 0, linuxFolder);

    wchar_t status[PathCapacity];
    swprintf(status, PathCapacity, L"%ls\\sh.status", folder);
    DeleteFileW(status);
    wchar_t command[4 * PathCapacity];
    swprintf(command, 4 * PathCapacity, L"/bin/sh -c \"cd '%ls' && { %ls; echo $? >sh.part; mv sh.part sh.status; }\"",
             wideLinuxFolder, commands);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(L"Z:\\bin\\sh", command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        return NotUnderWine;
    }
    if (started.hProcess) CloseHandle(started.hProcess);
    if (started.hThread) CloseHandle(started.hThread);
    constexpr DWORD DeadlineMs = 30000;  // a fork and exec, however busy the machine
    const DWORD began = GetTickCount();
    while (GetFileAttributesW(status) == INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount() - began > DeadlineMs) return NoExitStatus;
        Sleep(10);
    }
    const FileBytes& written = readFile(status);
    DeleteFileW(status);
    return written.size > 0 ? atoi(reinterpret_cast<const char*>(written.bytes)) : NoExitStatus;
}
#endif

// The real file calls, kept while a test plants a failure in their table.
const SaveFileCalls RealFiles = SaveFiles;

#ifdef _WIN32
// What the last replace of a save said, where a test watches it.
ReplaceOutcome LastReplace;

ReplaceOutcome watchedReplace(const wchar_t* replaced, const wchar_t* replacement, const wchar_t* setAside) {
    LastReplace = RealFiles.replace(replaced, replacement, setAside);
    return LastReplace;
}
#endif

// Allocations through operator new while CountingNew is set: the program
// keeps everything in static storage, an export included.
bool CountingNew;
int NewCalls;

void* countedNew(std::size_t size) {
    if (CountingNew) ++NewCalls;
    return std::malloc(size ? size : 1);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = countedNew(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return countedNew(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return countedNew(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// Out of line: inlined into a new-expression's cleanup, its free looks to GCC
// like the mismatch of a free on memory from operator new, whose malloc it cannot see.
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

TEST_F(WavExport, WritesFromStaticStorage) {
    seedRandom(7);
    generateSample();
    const wchar_t* p = path(L"static.wav");
    NewCalls = 0;
    CountingNew = true;
    const WavResult result = writeWavFile(p);
    CountingNew = false;
    EXPECT_EQ(result, WavWritten);
    EXPECT_EQ(NewCalls, 0) << "the export allocated from the heap";
    EXPECT_EQ(readFile(p).size, WavFileSize);
}

TEST_F(WavExport, SilentSoundIsTheHeaderAndZeros) {
    ASSERT_EQ(writeWavFile(path(L"silence.wav")), WavWritten);
    const FileBytes& file = readFile(path(L"silence.wav"));
    ASSERT_EQ(file.size, WavFileSize);
    EXPECT_EQ(0, memcmp(file.bytes, ExpectedHeader, WavHeaderSize));
    for (int i = WavHeaderSize; i < WavFileSize; ++i) ASSERT_EQ(file.bytes[i], 0) << "byte " << i;
}

// The clipboard gets the file's bytes from memory: every one of them comes
// from the sound (whatever the buffer held before), the same as on disk, and
// none of them from the heap.
TEST_F(WavExport, ImageInMemoryIsTheFileByteForByte) {
    static unsigned char zeros[WavFileSize], ones[WavFileSize];
    std::memset(zeros, 0x00, sizeof zeros);
    std::memset(ones, 0xFF, sizeof ones);
    seedRandom(11);
    generateSample();
    NewCalls = 0;
    CountingNew = true;
    buildWavImage(zeros);
    buildWavImage(ones);
    CountingNew = false;
    EXPECT_EQ(NewCalls, 0) << "the image allocated from the heap";
    for (int i = 0; i < WavFileSize; ++i) ASSERT_EQ(zeros[i], ones[i]) << "byte " << i << " was left as it was";
    ASSERT_EQ(writeWavFile(path(L"image.wav")), WavWritten);
    const FileBytes& file = readFile(path(L"image.wav"));
    ASSERT_EQ(file.size, WavFileSize);
    EXPECT_EQ(0, memcmp(file.bytes, zeros, WavFileSize));
    EXPECT_EQ(0, memcmp(zeros, ExpectedHeader, WavHeaderSize));
}

TEST(WavSampleValue, ClampsScalesAndTruncates) {
    struct Case {
        double x;
        int16_t stored;
    };
    const Case cases[] = {
        {0.0, 0},          {-0.0, 0},          {0.001, 32},         {-0.001, -32},       {0.5, 16382},
        {-0.5, -16382},    {0.42, 13761},      {-0.42, -13761},     {0.99999, 32764},    {1.0, 32765},
        {1.0000001, 32765}, {7.5, 32765},      {-1.0, -32765},      {-1.5, -32765},      {1e300, 32765},
        {-1e300, -32765},  {0.0305, 999},      {-1.0 / 32765 * 0.999, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(wavSampleValue(c.x), c.stored) << "x = " << c.x;
}

TEST_F(WavExport, FileHoldsEachSampleConverted) {
    const double values[] = {0.001, -0.001, 1.0, 2.0, -1.0, -3.0, 0.25, -0.25};
    for (int n = 0; n < SampleCount; ++n) SampleBuffer[n] = values[n % 8] * (n < 44000 ? 1.0 : 0.5);
    SampleBuffer[SampleCount - 1] = 0.0;
    ASSERT_EQ(writeWavFile(path(L"table.wav")), WavWritten);
    const FileBytes& file = readFile(path(L"table.wav"));
    ASSERT_EQ(file.size, WavFileSize);
    const int16_t stored[] = {32, -32, 32765, 32765, -32765, -32765, 8191, -8191};
    for (int n = 0; n < 16; ++n) EXPECT_EQ(storedSample(file, n), stored[n % 8]) << "sample " << n;
    EXPECT_EQ(storedSample(file, 44002), 32765 / 2);  // 1.0 * 0.5
    EXPECT_EQ(storedSample(file, SampleCount - 1), 0);
}

TEST_F(WavExport, GeneratedSoundIsStoredInOrderAndEndsInZero) {
    seedRandom(4242);
    generateSample();
    ASSERT_EQ(writeWavFile(path(L"generated.wav")), WavWritten);
    const FileBytes& file = readFile(path(L"generated.wav"));
    ASSERT_EQ(file.size, WavFileSize);
    for (int n = 0; n < SampleCount; ++n) {
        ASSERT_EQ(storedSample(file, n), static_cast<int16_t>(std::trunc(SampleBuffer[n] * 32765))) << n;
    }
    EXPECT_EQ(storedSample(file, SampleCount - 1), 0);
}

TEST_F(WavExport, SavingAgainReplacesTheFile) {
    const wchar_t* p = path(L"again.wav");
    static char longer[WavFileSize + 500];
    memset(longer, 'x', sizeof longer - 1);
    writeText(p, longer);
    seedRandom(1);
    generateSample();
    ASSERT_EQ(writeWavFile(p), WavWritten);
    static FileBytes first;
    first = readFile(p);
    ASSERT_EQ(first.size, WavFileSize);
    ASSERT_EQ(writeWavFile(p), WavWritten);
    const FileBytes& second = readFile(p);
    ASSERT_EQ(second.size, WavFileSize);
    EXPECT_EQ(0, memcmp(first.bytes, second.bytes, WavFileSize));
    EXPECT_STREQ(folderNames(dir), "again.wav") << "the save left files of its own";
}

TEST_F(WavExport, UnopenablePathsFailAndChangeNothing) {
    wchar_t missingDir[PathCapacity];
    wcscpy(missingDir, path(L"no-such-folder"));
    wchar_t inMissingDir[PathCapacity];
    swprintf(inMissingDir, PathCapacity, L"%ls/x.wav", missingDir);
    EXPECT_EQ(writeWavFile(inMissingDir), WavCannotOpen);
    EXPECT_FALSE(exists(inMissingDir));
    EXPECT_FALSE(exists(missingDir));

    EXPECT_EQ(writeWavFile(dir), WavCannotOpen) << "a folder as the path";
    EXPECT_STREQ(folderNames(dir), "");
}

// A file another program holds open without sharing (Windows), or one that
// is write-protected (here: read-only, or immutable when the tests run as
// root, whom permissions do not stop).
TEST_F(WavExport, ProtectedFileIsRefusedAndKept) {
    wchar_t protectedFile[PathCapacity];
    wcscpy(protectedFile, path(L"protected.wav"));
    writeText(protectedFile, "keep me");
#ifdef _WIN32
    HANDLE holder = CreateFileW(protectedFile, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(writeWavFile(protectedFile), WavCannotOpen);
    CloseHandle(holder);
#else
    const std::string narrow(protectedFile, protectedFile + wcslen(protectedFile));
    ASSERT_EQ(chmod(narrow.c_str(), 0444), 0);
    const std::string immutable = "chattr +i '" + narrow + "' 2>/dev/null";
    if (geteuid() == 0 && system(immutable.c_str()) != 0) GTEST_SKIP() << "root, and no immutable files here";
    EXPECT_EQ(writeWavFile(protectedFile), WavCannotOpen);
    if (geteuid() == 0) (void)!system(("chattr -i '" + narrow + "'").c_str());
#endif
    const FileBytes& kept = readFile(protectedFile);
    ASSERT_EQ(kept.size, 7);
    EXPECT_EQ(0, memcmp(kept.bytes, "keep me", 7));
    EXPECT_STREQ(folderNames(dir), "protected.wav");
}

// A full device (character device 1,7: opens, and every write fails as on a
// full disk) of the test's own, in its folder: were the "ordinary disk file"
// guard to fail, the exporter would write into this node and, on the failed
// write, remove it, never the machine's /dev/full. Only root may make one.
#ifdef _WIN32
// Under Wine the folder is a Linux folder too: the Linux mknod makes the
// node there, and the Linux rm takes it away when the test ends.
TEST_F(WavExport, FullDeviceIsRefusedAndKept) {
    const int made = runInLinuxFolder(dir, L"mknod full c 1 7 2>mknod.err");
    if (made == NotUnderWine) GTEST_SKIP() << "not under Wine: no full device of the test's own can be made here";
    ASSERT_NE(made, NoExitStatus) << "mknod left no exit status";
    if (made != 0) {
        const FileBytes& error = readFile(path(L"mknod.err"));
        GTEST_SKIP() << "no full device of the test's own (mknod needs root): "
                     << std::string(reinterpret_cast<const char*>(error.bytes), error.size > 0 ? error.size : 0);
    }
    madeFullDevice = true;

    wchar_t node[PathCapacity];
    wcscpy(node, path(L"full"));
    expectOnlyTheDiskFileTakenForOne(node, path(L"plain.wav"));
    EXPECT_EQ(writeWavFile(node), WavCannotOpen);
    EXPECT_STREQ(folderNames(dir), "full|mknod.err|plain.wav");
    const HANDLE kept = CreateFileW(node, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(kept, INVALID_HANDLE_VALUE) << "the device node was removed";
    if (kept != INVALID_HANDLE_VALUE) {
        EXPECT_EQ(GetFileType(kept), static_cast<DWORD>(FILE_TYPE_CHAR));
        CloseHandle(kept);
    }
}

// Another program reading the file while letting others write it, but not
// delete or rename it: ReplaceFileW, which opens the old file with DELETE,
// fails with both files as they were, and the file is written in place, as
// a save into it always was.
TEST_F(WavExport, FileHeldWithoutLeaveToDeleteIsWrittenInPlace) {
    const wchar_t* target = path(L"held.wav");
    writeText(target, "an older sound");
    const HANDLE reader = CreateFileW(target, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    LastReplace = ReplaceOutcome::Replaced;
    SaveFiles.replace = watchedReplace;
    const WavResult result = writeWavFile(target);
    SaveFiles = RealFiles;
    CloseHandle(reader);
    EXPECT_EQ(LastReplace, ReplaceOutcome::NothingReplaced)
        << "ReplaceFileW replaced a file held without FILE_SHARE_DELETE";
    EXPECT_EQ(result, WavWritten);
    EXPECT_EQ(readFile(target).size, WavFileSize);
    EXPECT_STREQ(folderNames(dir), "held.wav");
}

// ReplaceFileW gives the new file the old one's creation time.
TEST_F(WavExport, ReplacedFileKeepsItsCreationTime) {
    const wchar_t* target = path(L"older.wav");
    writeText(target, "an older sound");
    const HANDLE old = CreateFileW(target, FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(old, INVALID_HANDLE_VALUE);
    SYSTEMTIME longAgo = {2001, 1, 1, 1, 12, 0, 0, 0};  // a Monday
    FILETIME created = {};
    ASSERT_TRUE(SystemTimeToFileTime(&longAgo, &created));
    const bool set = SetFileTime(old, &created, nullptr, nullptr) != 0;
    CloseHandle(old);
    ASSERT_TRUE(set);
    ASSERT_EQ(writeWavFile(target), WavWritten);
    EXPECT_EQ(readFile(target).size, WavFileSize);
    EXPECT_STREQ(folderNames(dir), "older.wav");
    WIN32_FILE_ATTRIBUTE_DATA after = {};
    ASSERT_TRUE(GetFileAttributesExW(target, GetFileExInfoStandard, &after));
    const bool kept = CompareFileTime(&after.ftCreationTime, &created) == 0;
    const bool underWine = GetProcAddress(GetModuleHandleW(L"ntdll"), "wine_get_version") != nullptr;
    // Wine's ReplaceFileW moves the new file over the old one and carries
    // nothing over: only Windows can show the creation time kept.
    if (underWine && !kept) GTEST_SKIP() << "Wine's ReplaceFileW keeps no creation time of the replaced file";
    EXPECT_TRUE(kept) << "the old file's creation time was not carried over";
}

// A hidden or system file is refused and kept, as creating over it always was.
TEST_F(WavExport, HiddenOrSystemFileIsRefusedAndKept) {
    const DWORD marks[] = {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM};
    for (const DWORD attribute : marks) {
        const wchar_t* target = path(L"marked.wav");
        writeText(target, "an older sound");
        ASSERT_TRUE(SetFileAttributesW(target, attribute));
        EXPECT_EQ(writeWavFile(target), WavCannotOpen) << "attribute " << attribute;
        const FileBytes& kept = readFile(target);
        EXPECT_EQ(kept.size, 14) << "attribute " << attribute;
        EXPECT_STREQ(folderNames(dir), "marked.wav") << "attribute " << attribute;
        SetFileAttributesW(target, FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(target);
    }
}

// Names Windows keeps for its devices, in any folder and with any
// extension: opening one opens the device, which takes the bytes and keeps
// no file.
TEST_F(WavExport, DeviceNamesAreRefused) {
    for (const wchar_t* name : {L"nul", L"nul.wav", L"aux.wav", L"com1.wav"}) {
        EXPECT_EQ(writeWavFile(path(name)), WavCannotOpen) << "saved as " << name;
        EXPECT_STREQ(folderNames(dir), "") << "saved as " << name;
    }
}
#else
TEST_F(WavExport, FullDeviceIsRefusedAndKept) {
    if (geteuid() != 0) GTEST_SKIP() << "not root: no full device of the test's own can be made, and the machine's is not put at risk";
    wchar_t node[PathCapacity];
    wcscpy(node, path(L"full"));
    const std::string narrow(node, node + wcslen(node));
    if (mknod(narrow.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
        GTEST_SKIP() << "root, but mknod of a full device failed here: " << strerror(errno);
    }
    expectOnlyTheDiskFileTakenForOne(node, path(L"plain.wav"));
    EXPECT_EQ(writeWavFile(node), WavCannotOpen);
    EXPECT_STREQ(folderNames(dir), "full|plain.wav");
    struct stat info;
    ASSERT_EQ(stat(narrow.c_str(), &info), 0) << "the device node was removed";
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(info.st_rdev, makedev(1, 7));
}

// The null device takes every byte and keeps none: a save there would be
// reported as done with nothing saved.
TEST_F(WavExport, NullDeviceIsRefused) { EXPECT_EQ(writeWavFile(L"/dev/null"), WavCannotOpen); }

// A file size limit makes the disk "full" at a chosen byte: inside the
// header, right after it, inside the samples and one byte short of the end;
// for a new name, and over an old file, which is kept byte for byte.
TEST_F(WavExport, ShortWriteAnywhereKeepsWhatWasThere) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    const rlim_t limits[] = {0, 20, WavHeaderSize, 4096, 50000, WavFileSize - 1};
    for (bool oldFile : {false, true}) {
        for (rlim_t limit : limits) {
            const wchar_t* p = path(L"short.wav");
            if (oldFile) writeText(p, "an older sound");
            struct rlimit small = saved;
            small.rlim_cur = limit;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
            const WavResult result = writeWavFile(p);
            setrlimit(RLIMIT_FSIZE, &saved);
            EXPECT_EQ(result, WavWriteFailed) << "limit " << limit << ", old file " << oldFile;
            if (oldFile) {
                const FileBytes& kept = readFile(p);
                EXPECT_EQ(kept.size, 14) << "limit " << limit;
                EXPECT_EQ(0, memcmp(kept.bytes, "an older sound", 14)) << "limit " << limit;
                EXPECT_STREQ(folderNames(dir), "short.wav") << "limit " << limit;
            } else {
                EXPECT_STREQ(folderNames(dir), "") << "limit " << limit;
            }
        }
    }
    EXPECT_EQ(writeWavFile(path(L"short.wav")), WavWritten);
    EXPECT_STREQ(folderNames(dir), "short.wav");
}
#endif

TEST_F(WavExport, NonAsciiNameIsKeptExactly) {
    // Latin, CJK and a character outside the Basic Multilingual Plane.
    const wchar_t* name = L"Zinnetar \u00e9\u00df \u65e5\U0001F50A.wav";
    ASSERT_EQ(writeWavFile(path(name)), WavWritten);
    int matches = 0;
#ifdef _WIN32
    wchar_t pattern[PathCapacity];
    swprintf(pattern, PathCapacity, L"%ls\\*.wav", dir);
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(pattern, &found);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do matches += wcscmp(found.cFileName, name) == 0; while (FindNextFileW(h, &found));
    FindClose(h);
#else
    const char* utf8 = "Zinnetar \xc3\xa9\xc3\x9f \xe6\x97\xa5\xf0\x9f\x94\x8a.wav";
    DIR* d = opendir(std::string(dir, dir + wcslen(dir)).c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d)) matches += strcmp(e->d_name, utf8) == 0;
    closedir(d);
#endif
    EXPECT_EQ(matches, 1);
    EXPECT_EQ(readFile(path(name)).size, WavFileSize);
}

namespace {

size_t halfWrite(const void* bytes, size_t count, FILE* f) { return RealFiles.write(bytes, count / 2, f); }
bool failedFinish(FILE* f) {
    RealFiles.finish(f);
    return false;
}
NewFileResult deniedCreate(const wchar_t*, FILE*&) { return NewFileResult::Denied; }
ReplaceOutcome refusedReplace(const wchar_t*, const wchar_t*, const wchar_t*) {
    return ReplaceOutcome::NothingReplaced;
}
// ReplaceFileW's ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: the old file renamed
// to the backup name, the new one left under its own.
ReplaceOutcome oldSetAsideOnly(const wchar_t* replaced, const wchar_t*, const wchar_t* setAside) {
    RealFiles.move(replaced, setAside);
    return ReplaceOutcome::OldSetAside;
}
bool refusedMove(const wchar_t*, const wchar_t*) { return false; }

// What the folder holds after a save with a planted failure.
enum class Left {
    OldFile,  // the old file, byte for byte, and nothing else
    Sound,    // the sound under the chosen name, and nothing else
    Nothing,  // an empty folder
};

struct PlantedFault {
    const char* name;
    void (*plant)(SaveFileCalls& calls);
    bool oldFile;  // a file of the chosen name is there before the save
    WavResult result;
    Left left;
};

const PlantedFault PlantedFaults[] = {
    {"a short write, over an old file", [](SaveFileCalls& c) { c.write = halfWrite; }, true, WavWriteFailed,
     Left::OldFile},
    {"a short write, to a new name", [](SaveFileCalls& c) { c.write = halfWrite; }, false, WavWriteFailed,
     Left::Nothing},
    {"a failed flush or close, over an old file", [](SaveFileCalls& c) { c.finish = failedFinish; }, true,
     WavWriteFailed, Left::OldFile},
    {"a failed flush or close, to a new name", [](SaveFileCalls& c) { c.finish = failedFinish; }, false,
     WavWriteFailed, Left::Nothing},
    {"the old file set aside and the new one not moved", [](SaveFileCalls& c) { c.replace = oldSetAsideOnly; },
     true, WavWriteFailed, Left::OldFile},
    {"the new name refused at the move", [](SaveFileCalls& c) { c.move = refusedMove; }, false, WavCannotOpen,
     Left::Nothing},
    // Where the old file may be written but not replaced, or its folder
    // lets no file be created, it is written in place, as every save was
    // before the new file came first ...
    {"the replace refused", [](SaveFileCalls& c) { c.replace = refusedReplace; }, true, WavWritten, Left::Sound},
    {"a folder that lets no file be created, over an old file", [](SaveFileCalls& c) { c.create = deniedCreate; },
     true, WavWritten, Left::Sound},
    // ... and then a failed write costs the old file, as it did then.
    {"a folder that lets no file be created, and a short write",
     [](SaveFileCalls& c) {
         c.create = deniedCreate;
         c.write = halfWrite;
     },
     true, WavWriteFailed, Left::Nothing},
};

}  // namespace

TEST_F(WavExport, PlantedFailuresLeaveTheOldFileOrTheSound) {
    seedRandom(3);
    generateSample();
    static unsigned char sound[WavFileSize];
    buildWavImage(sound);
    for (const PlantedFault& fault : PlantedFaults) {
        const wchar_t* target = path(L"target.wav");
        removeWideFile(target);
        if (fault.oldFile) writeText(target, "an older sound");
        fault.plant(SaveFiles);
        const WavResult result = writeWavFile(target);
        SaveFiles = RealFiles;
        EXPECT_EQ(result, fault.result) << fault.name;
        const FileBytes& after = readFile(target);
        switch (fault.left) {
        case Left::OldFile:
            EXPECT_EQ(after.size, 14) << fault.name;
            EXPECT_EQ(0, memcmp(after.bytes, "an older sound", 14)) << fault.name;
            EXPECT_STREQ(folderNames(dir), "target.wav") << fault.name;
            break;
        case Left::Sound:
            EXPECT_EQ(after.size, WavFileSize) << fault.name;
            EXPECT_EQ(0, memcmp(after.bytes, sound, WavFileSize)) << fault.name;
            EXPECT_STREQ(folderNames(dir), "target.wav") << fault.name;
            break;
        case Left::Nothing:
            EXPECT_STREQ(folderNames(dir), "") << fault.name;
            break;
        }
    }
}

// Files of saves that never finished keep their names and bytes: the next
// save takes names no file has.
TEST_F(WavExport, LeftoverSaveFilesArePassedOver) {
    writeText(path(L"~zinnetar0.tmp"), "an unfinished sound");
    writeText(path(L"~zinnetar1.old"), "an old file set aside");
    writeText(path(L"target.wav"), "an older sound");
    ASSERT_EQ(writeWavFile(path(L"target.wav")), WavWritten);
    EXPECT_EQ(readFile(path(L"target.wav")).size, WavFileSize);
    EXPECT_STREQ(folderNames(dir), "target.wav|~zinnetar0.tmp|~zinnetar1.old");
    const FileBytes& unfinished = readFile(path(L"~zinnetar0.tmp"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(unfinished.bytes), unfinished.size), "an unfinished sound");
    const FileBytes& setAside = readFile(path(L"~zinnetar1.old"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(setAside.bytes), setAside.size), "an old file set aside");
}

// A folder so deep that a short chosen name fits the longest path and the
// save's own file beside it would not: the file is written in place, as
// before, not refused.
TEST_F(WavExport, NameTooLongForTheNewFileIsWrittenInPlace) {
    const wchar_t name[] = L"a.wav";
    const int nameLength = static_cast<int>(wcslen(name));
    // The folder with its separator and the name fill the path to its last character.
    const int subfolderLength = WidePathCapacity - 1 - nameLength - 1 - static_cast<int>(wcslen(dir)) - 1;
    ASSERT_GT(subfolderLength, 0);
    wchar_t deep[PathCapacity];
    swprintf(deep, PathCapacity, L"%ls/", dir);
    for (int i = 0; i < subfolderLength; ++i) wcscat(deep, L"d");
#ifdef _WIN32
    if (!CreateDirectoryW(deep, nullptr)) {
        GTEST_SKIP() << "this system makes no folder " << wcslen(deep) << " characters long";
    }
#else
    ASSERT_EQ(mkdir(std::string(deep, deep + wcslen(deep)).c_str(), 0700), 0);
#endif
    wchar_t chosen[PathCapacity];
    swprintf(chosen, PathCapacity, L"%ls/%ls", deep, name);
    ASSERT_EQ(static_cast<int>(wcslen(chosen)), WidePathCapacity - 1);
    wchar_t beside[WidePathCapacity];
    ASSERT_FALSE(saveFileBeside(chosen, 0, L"tmp", beside)) << "the case needs a path too long for the new file";
    for (bool oldFile : {false, true}) {
        if (oldFile) writeText(chosen, "an older sound");
        EXPECT_EQ(writeWavFile(chosen), WavWritten) << "old file " << oldFile;
        EXPECT_EQ(readFile(chosen).size, WavFileSize) << "old file " << oldFile;
        EXPECT_STREQ(folderNames(deep), "a.wav") << "old file " << oldFile;
    }
    removeWideFile(chosen);
#ifdef _WIN32
    RemoveDirectoryW(deep);
#else
    rmdir(std::string(deep, deep + wcslen(deep)).c_str());
#endif
}

TEST(SaveFileBeside, InTheChosenFolderUnderTheSavesOwnName) {
    struct Case {
        const wchar_t* path;
        unsigned attempt;
        const wchar_t* extension;
        const wchar_t* beside;
    };
    const Case cases[] = {
        {L"C:\\saves\\a.wav", 0, L"tmp", L"C:\\saves\\~zinnetar0.tmp"},
        {L"/home/u/sounds/s.wav", 12, L"old", L"/home/u/sounds/~zinnetar12.old"},
        {L"D:\\x/y.wav", 7, L"tmp", L"D:\\x/~zinnetar7.tmp"},
        {L"C:a.wav", 0, L"tmp", L"C:~zinnetar0.tmp"},
        {L"a.wav", 3, L"tmp", L"~zinnetar3.tmp"},
        {L"\\\\server\\share\\b.wav", 4294967295u, L"old", L"\\\\server\\share\\~zinnetar4294967295.old"},
    };
    for (const Case& c : cases) {
        wchar_t beside[WidePathCapacity];
        ASSERT_TRUE(saveFileBeside(c.path, c.attempt, c.extension, beside)) << c.beside;
        EXPECT_EQ(std::wstring(beside), std::wstring(c.beside));
    }
}

// Up to the longest path, and not one character beyond.
TEST(SaveFileBeside, FalseWhereThePathWouldNotFit) {
    const int stem = static_cast<int>(wcslen(L"~zinnetar0.tmp"));
    for (int folderLength : {WidePathCapacity - 1 - stem - 1, WidePathCapacity - 1 - stem, WidePathCapacity - stem}) {
        wchar_t chosen[PathCapacity] = L"";
        for (int i = 0; i < folderLength - 1; ++i) wcscat(chosen, L"f");
        wcscat(chosen, L"\\a.wav");
        wchar_t beside[WidePathCapacity];
        const bool fits = folderLength + stem <= WidePathCapacity - 1;
        EXPECT_EQ(saveFileBeside(chosen, 0, L"tmp", beside), fits) << "folder of " << folderLength;
        if (fits) {
            EXPECT_EQ(static_cast<int>(wcslen(beside)), folderLength + stem);
        }
    }
}
