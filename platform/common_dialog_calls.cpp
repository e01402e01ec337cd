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
    r.complete = takeSystemCall(comdlg32, "GetSaveFileNameW", t.getSaveFileName) &&
                 takeSystemCall(comdlg32, "CommDlgExtendedError", t.extendedError);
    return r;
}

}  // namespace

const CommonDialogCallTable* commonDialogCalls() {
    // Made once, under the language's guard, whichever thread asks first.
    static const CommonDialogCallsRecord CommonDialogs = loadCommonDialogs();
    return CommonDialogs.complete ? &CommonDialogs.table : nullptr;
}
