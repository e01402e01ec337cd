// The one loader of Windows' libraries (platform/system_library.h): what it
// loads comes from the system folder, what it cannot load is nullptr, and
// once the search is narrowed a library beside the program or in the
// current folder is no longer found by its bare name. The library found
// there is the test build's planted_library.dll, copied under a name no
// system has, so that Wine's own libraries play no part. Beside it, the UI
// thread's wait for a message or a time (platform/fine_timers.h).
#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <string>

#include "platform/fine_timers.h"
#include "platform/system_library.h"

namespace {

std::wstring folderOf(const std::wstring& path) {
    return path.substr(0, path.find_last_of(L'\\'));
}

std::wstring programFolder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return folderOf(path);
}

std::wstring systemFolder() {
    wchar_t path[MAX_PATH];
    GetSystemDirectoryW(path, MAX_PATH);
    return path;
}

std::wstring moduleFolder(HMODULE module) {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(module, path, MAX_PATH);
    return folderOf(path);
}

struct LoadCase {
    const wchar_t* name;
    bool found;
};

// Libraries the program loads itself, and names no system has.
const LoadCase LoadCases[] = {
    {L"winmm.dll", true},
    {L"avrt.dll", true},
    {L"oleacc.dll", true},
    {L"comdlg32.dll", true},
    {L"zinnetar-no-such-library.dll", false},
    {L"", false},
};

TEST(SystemLibrary, LoadsFromTheSystemFolderOrNothing) {
    for (const LoadCase& c : LoadCases) {
        const HMODULE library = loadSystemLibrary(c.name);
        EXPECT_EQ(library != nullptr, c.found) << "library '" << std::string(c.name, c.name + wcslen(c.name)) << "'";
        if (library) {
            EXPECT_EQ(_wcsicmp(moduleFolder(library).c_str(), systemFolder().c_str()), 0);
            FreeLibrary(library);
        }
    }
}

TEST(SystemLibrary, NameTooLongForAPathIsNothing) {
    const std::wstring name = std::wstring(MAX_PATH, L'a') + L".dll";
    EXPECT_EQ(loadSystemLibrary(name.c_str()), nullptr);
}

TEST(SystemLibrary, CallsOfNoLibraryOrNoNameAreNothing) {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    EXPECT_NE(systemCall(kernel, "GetTickCount"), nullptr);
    EXPECT_EQ(systemCall(kernel, "ZinnetarNoSuchCall"), nullptr);
    EXPECT_EQ(systemCall(nullptr, "GetTickCount"), nullptr);
}

// Beside the program and in the current folder a library of its own name
// is found by that name until the search is narrowed, and no longer after.
TEST(SystemLibrary, NarrowedSearchLeavesOutTheProgramsAndTheCurrentFolder) {
    const std::wstring planted = programFolder() + L"\\planted_library.dll";
    wchar_t temporary[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, temporary), 0u);
    const std::wstring current = std::wstring(temporary) + L"zinnetar-narrowed-search";
    ASSERT_TRUE(CreateDirectoryW(current.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    const wchar_t* const besideName = L"zinnetar_beside_program.dll";
    const wchar_t* const currentName = L"zinnetar_in_current_folder.dll";
    const std::wstring beside = programFolder() + L"\\" + besideName;
    const std::wstring inCurrent = current + L"\\" + currentName;
    ASSERT_TRUE(CopyFileW(planted.c_str(), beside.c_str(), FALSE)) << "planted_library.dll is not built";
    ASSERT_TRUE(CopyFileW(planted.c_str(), inCurrent.c_str(), FALSE));
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryW(current.c_str()));

    for (const wchar_t* name : {besideName, currentName}) {
        const HMODULE found = LoadLibraryW(name);
        EXPECT_NE(found, nullptr) << "the rig: a library there is not found by its name before the narrowing";
        if (found) FreeLibrary(found);
    }
    narrowLibrarySearch();
    for (const wchar_t* name : {besideName, currentName}) {
        const HMODULE found = LoadLibraryW(name);
        EXPECT_EQ(found, nullptr) << "found by its bare name after the narrowing";
        if (found) FreeLibrary(found);
    }

    SetCurrentDirectoryW(before);
    DeleteFileW(beside.c_str());
    DeleteFileW(inCurrent.c_str());
    RemoveDirectoryW(current.c_str());
}

struct WaitCase {
    DWORD waitMs;        // what the wait is given
    bool messagePosted;  // another thread posts this one a message 20 ms into it
};

// A message ends any wait, also one on the precise timer, long before its
// time; without one the wait ends, and not before its time. The bounds are
// far from what a busy machine does to them: a wait a message ends takes
// 20 ms and may take up to 30 s; a wait of 40 ms may take longer, never
// less. The later rows wait on the timer the first one made.
class MessageWait : public testing::TestWithParam<WaitCase> {};

DWORD WINAPI postAfterAWhile(LPVOID thread) {
    Sleep(20);
    PostThreadMessageW(*static_cast<DWORD*>(thread), WM_APP, 0, 0);
    return 0;
}

TEST_P(MessageWait, EndsAtAMessageOrItsTime) {
    const WaitCase c = GetParam();
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // this thread has its queue before the post
    DWORD self = GetCurrentThreadId();
    const HANDLE poster = c.messagePosted ? CreateThread(nullptr, 0, postAfterAWhile, &self, 0, nullptr) : nullptr;
    if (c.messagePosted) {
        ASSERT_NE(poster, nullptr);
    }
    LARGE_INTEGER frequency, began, ended;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&began);
    waitForMessageOrTime(c.waitMs);
    QueryPerformanceCounter(&ended);
    const double tookMs = (ended.QuadPart - began.QuadPart) * 1000.0 / frequency.QuadPart;
    if (c.messagePosted) {
        EXPECT_LT(tookMs, 30000.0) << "the message did not end the wait";
        EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_APP, WM_APP, PM_REMOVE));
        WaitForSingleObject(poster, INFINITE);
        CloseHandle(poster);
    } else {
        EXPECT_GE(tookMs, c.waitMs - 1.0) << "the wait ended before its time";
    }
}

INSTANTIATE_TEST_SUITE_P(Waits, MessageWait,
                         testing::Values(WaitCase{60000, true}, WaitCase{INFINITE, true}, WaitCase{40, false},
                                         WaitCase{16, false}));

}  // namespace
