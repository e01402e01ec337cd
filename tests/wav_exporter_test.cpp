#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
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
        snprintf(command, sizeof command, "rm -rf '%ls'", dir);
        (void)!system(command);
#endif
    }

    const wchar_t* path(const wchar_t* name) {
        swprintf(scratch, PathCapacity, L"%ls/%ls", dir, name);
        return scratch;
    }

    wchar_t dir[PathCapacity];
    wchar_t scratch[PathCapacity];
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

void writeText(const wchar_t* p, const char* text) {
    FILE* f = openWideFile(p, L"wb");
    ASSERT_NE(f, nullptr);
    fputs(text, f);
    fclose(f);
}

int16_t storedSample(const FileBytes& file, int n) {
    const unsigned char* b = file.bytes + WavHeaderSize + 2 * n;
    return static_cast<int16_t>(b[0] | (b[1] << 8));
}

}  // namespace

TEST_F(WavExport, SilentSoundIsTheHeaderAndZeros) {
    ASSERT_EQ(writeWavFile(path(L"silence.wav")), WavWritten);
    const FileBytes& file = readFile(path(L"silence.wav"));
    ASSERT_EQ(file.size, WavFileSize);
    EXPECT_EQ(0, memcmp(file.bytes, ExpectedHeader, WavHeaderSize));
    for (int i = WavHeaderSize; i < WavFileSize; ++i) ASSERT_EQ(file.bytes[i], 0) << "byte " << i;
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
}

#ifdef _WIN32
// Z: is the Linux root under Wine, so this is a device whose open succeeds
// and whose writes fail as on a full disk.
TEST_F(WavExport, WriteFailureOnFullDeviceIsReportedAndDeviceKept) {
    EXPECT_EQ(writeWavFile(L"Z:\\dev\\full"), WavWriteFailed);
    EXPECT_TRUE(exists(L"Z:\\dev\\full"));
}
#else
TEST_F(WavExport, WriteFailureOnFullDeviceIsReportedAndDeviceKept) {
    EXPECT_EQ(writeWavFile(L"/dev/full"), WavWriteFailed);
    struct stat info;
    ASSERT_EQ(stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// A file size limit makes the disk "full" at a chosen byte: inside the
// header, right after it, inside the samples and one byte short of the end.
TEST_F(WavExport, ShortWriteAnywhereRemovesTheFile) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    const rlim_t limits[] = {0, 20, WavHeaderSize, 4096, 50000, WavFileSize - 1};
    for (rlim_t limit : limits) {
        const wchar_t* p = path(L"short.wav");
        struct rlimit small = saved;
        small.rlim_cur = limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const WavResult result = writeWavFile(p);
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_EQ(result, WavWriteFailed) << "limit " << limit;
        EXPECT_FALSE(exists(p)) << "limit " << limit;
    }
    EXPECT_EQ(writeWavFile(path(L"short.wav")), WavWritten);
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
