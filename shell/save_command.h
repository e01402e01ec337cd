// SaveCommand: the save dialog, then the WAV export, and the error boxes.
#pragma once

// Fills in the dialog settings once, after the main window exists.
void initSaveDialog();

// Asks for a path and writes the sound there; true when the file was written.
bool runSaveCommand();
