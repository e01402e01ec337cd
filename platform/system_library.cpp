#include "platform/system_library.h"

#include <cwchar>

HMODULE loadSystemLibrary(const wchar_t* name) {
    wchar_t path[MAX_PATH];
    const size_t folder = GetSystemDirectoryW(path, MAX_PATH);
    if (folder == 0 || folder + 1 + std::wcslen(name) >= MAX_PATH) return nullptr;
    path[folder] = L'\\';
    std::wcscpy(path + folder + 1, name);
    return LoadLibraryW(path);
}

void* systemCall(HMODULE library, const char* name) {
    return library ? reinterpret_cast<void*>(GetProcAddress(library, name)) : nullptr;
}
