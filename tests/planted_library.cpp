// A library planted under the name of one of Windows' own, beside the
// program and in the folder it is started from, as a stranger's download
// would land there. It does nothing but leave its mark when it is loaded:
// a line in the file ZINNETAR_PLANTED_MARKS names, with its own path, the
// program's, and whether it was loaded with the program's imports or later.
// It exports nothing of its own; built with tests/planted_version.def or
// planted_msimg32.def, it hands every call of that library on to the
// system's own, so that a system library that imports it still works.
#include <windows.h>

namespace {

constexpr DWORD MarkCapacity = 3 * MAX_PATH;

// Appends one line, written with a single call so that marks of two
// processes never interleave.
void leaveMark(HINSTANCE self, bool withImports) {
    wchar_t marks[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"ZINNETAR_PLANTED_MARKS", marks, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    wchar_t line[MarkCapacity];
    DWORD n = GetModuleFileNameW(self, line, MAX_PATH);
    line[n++] = L'|';
    n += GetModuleFileNameW(nullptr, line + n, MAX_PATH);
    const wchar_t* when = withImports ? L"|with the imports\n" : L"|later\n";
    for (const wchar_t* c = when; *c && n < MarkCapacity; ++c) line[n++] = *c;
    const HANDLE file = CreateFileW(marks, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line, n * sizeof(wchar_t), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

// Windows passes a non-null reserved pointer to a library loaded with the
// program's imports, and null to one loaded later.
extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) leaveMark(self, reserved != nullptr);
    return TRUE;
}
