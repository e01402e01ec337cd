// Another Windows program that holds a file open without sharing it, as an
// editor or player might, until its standard input ends.
//   save_holder PATH   answers "held" once the file is open, or "failed <error>"
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    constexpr DWORD NoSharing = 0;
    const HANDLE file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, NoSharing, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        printf("failed %lu\n", GetLastError());
        fflush(stdout);
        return 1;
    }
    printf("held\n");
    fflush(stdout);
    char line[64];
    while (fgets(line, sizeof line, stdin)) {
    }
    CloseHandle(file);
    return 0;
}
