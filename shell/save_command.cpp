#include "shell/save_command.h"

#include <cstring>

#include "engine/wav_exporter.h"
#include "platform/common_dialog_calls.h"
#include "shell/display_dpi.h"
#include "shell/main_window.h"

SaveCommandRecord SaveCommand;

namespace {

// Pairs of description and pattern, each ending in a NUL; the literal's own
// terminator is the extra NUL that ends the list.
const wchar_t SaveFilter[] = L"Windows PCM Mono 16-bit (*.wav)\0*.wav\0All Files (*.*)\0*.*\0";
const wchar_t SaveTitle[] = L"Save sample as...";
const wchar_t SaveExtension[] = L"wav";
// OFN_NOCHANGEDIR: the folder saved into is not made the program's current
// one, which Windows could then neither delete, rename nor eject until the
// program ends. The next dialog still opens there, from the path it proposes.
constexpr DWORD SaveFlags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOREADONLYRETURN | OFN_NOCHANGEDIR;
// The first filter entry is the one shown.
constexpr DWORD FirstFilter = 0;

const wchar_t CannotOpenCaption[] = L"Can't open file";
const wchar_t CannotOpenText[] =
    L"Zinnetar can't open this file.\nAccess denied or file is opened by another application.";
const wchar_t CannotWriteCaption[] = L"Can't write file";
const wchar_t CannotWriteText[] = L"The sample could not be written completely.\nNothing was saved.";
const wchar_t NameTooLongCaption[] = L"Name too long";
const wchar_t NameTooLongText[] =
    L"The chosen name and its folder are too long to save to.\nChoose a shorter name or a folder nearer the top of the drive.";

// A file the user marked read-only is never replaced. Windows itself refuses
// to open it for writing, but Wine run by the superuser lets the open through.
bool isReadOnlyFile(const wchar_t* path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
           !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void showError(const wchar_t* caption, const wchar_t* text) {
    const DPI_AWARENESS_CONTEXT before = enterDialogDpi();
    MessageBoxW(MainWindow.window, text, caption, MB_OK | MB_ICONERROR);
    leaveDialogDpi(before);
}

// The save dialog, scaled by Windows for the monitor it shows on.
bool askSavePath(const CommonDialogCallTable& dialogs) {
    const DPI_AWARENESS_CONTEXT before = enterDialogDpi();
    const bool chosen = dialogs.getSaveFileName(&SaveCommand.dialog) != 0;
    leaveDialogDpi(before);
    return chosen;
}

}  // namespace

void initSaveDialog() {
    OPENFILENAMEW& dialog = SaveCommand.dialog;
    dialog = OPENFILENAMEW{};
    // The record without its three trailing fields, as every version of the
    // common dialogs understands it.
    dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    dialog.hwndOwner = MainWindow.window;
    dialog.lpstrFilter = SaveFilter;
    dialog.nFilterIndex = FirstFilter;
    SaveCommand.path[0] = L'\0';
    dialog.lpstrFile = SaveCommand.path;
    dialog.nMaxFile = SavePathCapacity;
    dialog.lpstrTitle = SaveTitle;
    dialog.Flags = SaveFlags;
    dialog.lpstrDefExt = SaveExtension;
    // Its library loaded now, so that the first save opens as quickly as the next.
    commonDialogCalls();
}

bool runSaveCommand() {
    // Without the dialog's library there is nothing to ask with.
    const CommonDialogCallTable* dialogs = commonDialogCalls();
    if (!dialogs) return false;
    wchar_t proposed[SavePathCapacity];
    std::memcpy(proposed, SaveCommand.path, sizeof proposed);
    if (!askSavePath(*dialogs)) {
        // A failed dialog may leave anything in the buffer (one too small
        // for the chosen path gets the size it needs written into it), so
        // the next save proposes the last good path again.
        const DWORD failure = dialogs->extendedError();
        std::memcpy(SaveCommand.path, proposed, sizeof proposed);
        if (failure == FNERR_BUFFERTOOSMALL) showError(NameTooLongCaption, NameTooLongText);
        return false;
    }
    const WavResult result = isReadOnlyFile(SaveCommand.path) ? WavCannotOpen : writeWavFile(SaveCommand.path);
    switch (result) {
    case WavWritten:
        return true;
    case WavCannotOpen:
        showError(CannotOpenCaption, CannotOpenText);
        return false;
    case WavWriteFailed:
        showError(CannotWriteCaption, CannotWriteText);
        return false;
    }
    return false;
}
