#include "platform/common_dialog_calls.h"

#include "platform/system_library.h"

namespace {

struct CommonDialogCallsRecord {
    CommonDialogCallTable table;
    bool complete;  // every call was found
};

// The library stays loaded for the run: every save uses it.
CommonDialogCallsRecord loadCommonDialogs() {
    CommonDialogCallsRecord r = {};
    const HMODULE comdlg32 = loadSystemLibrary(L"comdlg32.dll");
    CommonDialogCallTable& t = r.table;
    t.getSaveFileName = reinterpret_cast<decltype(t.getSaveFileName)>(systemCall(comdlg32, "GetSaveFileNameW"));
    t.extendedError = reinterpret_cast<decltype(t.extendedError)>(systemCall(comdlg32, "CommDlgExtendedError"));
    r.complete = t.getSaveFileName && t.extendedError;
    return r;
}

}  // namespace

const CommonDialogCallTable* commonDialogCalls() {
    // Made once, under the language's guard, whichever thread asks first.
    static const CommonDialogCallsRecord CommonDialogs = loadCommonDialogs();
    return CommonDialogs.complete ? &CommonDialogs.table : nullptr;
}
