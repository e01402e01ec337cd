#include "platform/accessibility_calls.h"

#include "platform/system_library.h"

namespace {

struct AccessibilityCallsRecord {
    AccessibilityCallTable table;
    bool complete;  // every call was found
};

// The library stays loaded for the run: screen readers may ask at any time.
AccessibilityCallsRecord loadAccessibility() {
    AccessibilityCallsRecord r = {};
    const HMODULE oleacc = loadSystemLibrary(L"oleacc.dll");
    AccessibilityCallTable& t = r.table;
    r.complete = takeSystemCall(oleacc, "CreateStdAccessibleObject", t.createStdAccessibleObject) &&
                 takeSystemCall(oleacc, "LresultFromObject", t.lresultFromObject);
    return r;
}

}  // namespace

const AccessibilityCallTable* accessibilityCalls() {
    // Made once, under the language's guard, whichever thread asks first.
    static const AccessibilityCallsRecord Accessibility = loadAccessibility();
    return Accessibility.complete ? &Accessibility.table : nullptr;
}
