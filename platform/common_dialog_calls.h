// CommonDialogCalls: what the save command takes from comdlg32.dll. It is a
// Known DLL, but imported it would bring the common controls, the shell's
// and the printers' libraries with it before the program's first line has
// narrowed the search for libraries (platform/system_library.h), and Wine
// looks for those beside the program. Loaded from the system folder once
// the search is narrowed, its calls taken once, they are not.
#pragma once
#include <windows.h>
#include <commdlg.h>

struct CommonDialogCallTable {
    decltype(&::GetSaveFileNameW) getSaveFileName;
    decltype(&::CommDlgExtendedError) extendedError;
};

// comdlg32's calls, taken on the first call and kept for the run; nullptr
// where the library or a call cannot be had: no save dialog then.
const CommonDialogCallTable* commonDialogCalls();
