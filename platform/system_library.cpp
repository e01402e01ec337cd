#include "platform/system_library.h"

#include <cwchar>

void narrowLibrarySearch() {
    // Windows 8 has it, and Windows 7 with its 2011 loader update (KB2533623).
    using SetDefaultDirectoriesCall = BOOL(WINAPI*)(DWORD);
    const auto setDefaultDirectories = reinterpret_cast<SetDefaultDirectoriesCall>(
        systemCall(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories"));
    if (setDefaultDirectories && setDefaultDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
    // Without it the current folder at least is no longer searched; the
    // program's own folder still is, and only the full paths keep it out.
    SetDllDirectoryW(L"");
}

HMODULE loadSystemLibrary(const wchar_t* name) {
    wchar_t path[MAX_PATH];
    const size_t folder = GetSystemDirectoryW(path, MAX_PATH);
    if (folder == 0 || folder + 1 + std::wcslen(name) >= MAX_PATH) return nullptr;
    path[folder] = L'\\';
    std::wcscpy(path + folder + 1, name);
    // The libraries it imports are searched for in the system folder alone.
    // A Windows 7 without its 2011 loader update refuses the flag as an
    // invalid parameter; there the search for them starts in the library's
    // own folder, the system folder, instead of the program's.
    HMODULE library = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library && GetLastError() == ERROR_INVALID_PARAMETER) {
        library = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    return library;
}

void* systemCall(HMODULE library, const char* name) {
    return library ? reinterpret_cast<void*>(GetProcAddress(library, name)) : nullptr;
}
