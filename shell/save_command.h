// SaveCommand: the save dialog, then the WAV export, and the error boxes.
#pragma once
#include <windows.h>

#include <commdlg.h>

constexpr int SavePathCapacity = 260;  // characters in the dialog's path buffer, terminator included

struct SaveCommandRecord {
    OPENFILENAMEW dialog;            // the dialog settings, filled in once and reused by every save
    wchar_t path[SavePathCapacity];  // the name the next save proposes: empty at start, then the last path chosen
};
// The one save dialog of the program (read by tests; nothing else reads it).
extern SaveCommandRecord SaveCommand;

// Fills in the dialog settings once, after the main window exists.
void initSaveDialog();

// Asks for a path and writes the sound there; true when the file was written.
// A failed dialog keeps the path proposed before it.
bool runSaveCommand();
