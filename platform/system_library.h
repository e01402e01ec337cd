// SystemLibrary: Windows' own libraries, loaded from the system folder by
// full path and never by a bare name, for which the program's own folder (a
// Downloads folder, say) and the current one would be searched first.
#pragma once
#include <windows.h>

// Narrows the process's search for libraries to the system folder, so that
// a library a system one loads later by a bare name is never taken from the
// program's folder or the current one. The program's first line calls it.
void narrowLibrarySearch();

// The system library of that name (e.g. L"avrt.dll"), loaded from the system
// folder, the libraries it needs from there too; nullptr where the system
// has none. FreeLibrary gives it back.
HMODULE loadSystemLibrary(const wchar_t* name);

// The function of that name in a loaded library; nullptr where the library
// is nullptr or lacks it (a call newer than the system).
void* systemCall(HMODULE library, const char* name);

// systemCall's answer as the call's own type, in call; false where it is nullptr.
template <typename Call>
bool takeSystemCall(HMODULE library, const char* name, Call& call) {
    call = reinterpret_cast<Call>(systemCall(library, name));
    return call != nullptr;
}
