// AccessibilityCalls: what the screen reader's view takes from oleacc.dll.
// oleacc is not one of Windows' Known DLLs, so a static import of it would
// be searched for beside the program first; it is loaded from the system
// folder instead, and its calls taken once.
#pragma once
#include <windows.h>
#include <oleacc.h>

struct AccessibilityCallTable {
    decltype(&::CreateStdAccessibleObject) createStdAccessibleObject;
    decltype(&::LresultFromObject) lresultFromObject;
};

// oleacc's calls, taken on the first call and kept for the run; nullptr
// where the library or a call cannot be had: no screen reader's view then.
const AccessibilityCallTable* accessibilityCalls();
