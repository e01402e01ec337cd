// The save dialog's settings as initSaveDialog leaves them: what the common
// dialogs are given on every save, checked field by field.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

#include "shell/main_window.h"
#include "shell/save_command.h"

namespace {

class SaveDialogRecord : public ::testing::Test {
protected:
    void SetUp() override {
        // Filling in the record only notes the owner, so any distinct handle
        // serves, and the test needs no display.
        MainWindow.instance = GetModuleHandleW(nullptr);
        MainWindow.window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5A5A0));
        // A record left over from earlier use, so that every field must be set, not inherited.
        memset(&SaveCommand, 0xA5, sizeof SaveCommand);
        initSaveDialog();
    }
};

// The filter's strings up to the empty one that ends the list.
int filterStrings(const wchar_t* list, std::wstring* out, int capacity) {
    int count = 0;
    while (*list && count < capacity) {
        out[count++] = list;
        list += wcslen(list) + 1;
    }
    return *list ? -1 : count;
}

TEST_F(SaveDialogRecord, IsTheOldSizedRecordOwnedByTheMainWindow) {
    const OPENFILENAMEW& d = SaveCommand.dialog;
    EXPECT_EQ(d.lStructSize, 76u);
    EXPECT_EQ(d.hwndOwner, MainWindow.window);
    EXPECT_EQ(d.hInstance, nullptr);
    EXPECT_EQ(d.Flags, 0x800Eu);
    EXPECT_EQ(d.Flags,
              static_cast<DWORD>(OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOREADONLYRETURN | OFN_NOCHANGEDIR));
    EXPECT_EQ(d.lpfnHook, nullptr);
    EXPECT_EQ(d.lpTemplateName, nullptr);
    EXPECT_EQ(d.lCustData, 0);
    EXPECT_EQ(d.lpstrInitialDir, nullptr);
    ASSERT_NE(d.lpstrTitle, nullptr);
    EXPECT_STREQ(d.lpstrTitle, L"Save sample as...");
    ASSERT_NE(d.lpstrDefExt, nullptr);
    EXPECT_STREQ(d.lpstrDefExt, L"wav");
}

TEST_F(SaveDialogRecord, OffersTheWavFilterFirstAndAllFilesSecond) {
    const OPENFILENAMEW& d = SaveCommand.dialog;
    ASSERT_NE(d.lpstrFilter, nullptr);
    std::wstring strings[8];
    ASSERT_EQ(filterStrings(d.lpstrFilter, strings, 8), 4);
    EXPECT_EQ(strings[0], L"Windows PCM Mono 16-bit (*.wav)");
    EXPECT_EQ(strings[1], L"*.wav");
    EXPECT_EQ(strings[2], L"All Files (*.*)");
    EXPECT_EQ(strings[3], L"*.*");
    EXPECT_EQ(d.nFilterIndex, 0u);
    EXPECT_EQ(d.lpstrCustomFilter, nullptr);
    EXPECT_EQ(d.nMaxCustFilter, 0u);
}

TEST_F(SaveDialogRecord, PathBufferIsTheCommandsOwnAndStartsEmpty) {
    const OPENFILENAMEW& d = SaveCommand.dialog;
    EXPECT_EQ(d.lpstrFile, SaveCommand.path);
    EXPECT_EQ(d.nMaxFile, 260u);
    EXPECT_GE(sizeof SaveCommand.path / sizeof(wchar_t), static_cast<size_t>(d.nMaxFile));
    EXPECT_EQ(SaveCommand.path[0], L'\0');
    EXPECT_EQ(d.lpstrFileTitle, nullptr);
    EXPECT_EQ(d.nMaxFileTitle, 0u);
}

}  // namespace
