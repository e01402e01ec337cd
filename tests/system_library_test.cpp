// The one loader of Windows' libraries (platform/system_library.h): what it
// loads comes from the system folder, what it cannot load is nullptr, and
// once the search is narrowed a library beside the program or in the
// current folder is no longer found by its bare name. The library found
// there is the test build's planted_library.dll, copied under a name no
// system has, so that Wine's own libraries play no part.
#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <string>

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

}  // namespace
