#include "shell/display_dpi.h"

#include "shell/display_scale.h"

namespace {

using DpiForWindowCall = UINT(WINAPI*)(HWND);
using DpiForSystemCall = UINT(WINAPI*)();

// user32 is always loaded by a program with windows, so no load is needed
// and nothing is searched for.
void* userCall(const char* name) {
    const HMODULE user = GetModuleHandleW(L"user32.dll");
    return user ? reinterpret_cast<void*>(GetProcAddress(user, name)) : nullptr;
}

// What Windows 7 and 8 have: one DPI for the whole system.
unsigned screenLogicalDpi() {
    const HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<unsigned>(dpi) : 0;
}

}  // namespace

unsigned windowDpi(HWND window) {
    const auto forWindow = reinterpret_cast<DpiForWindowCall>(userCall("GetDpiForWindow"));
    const unsigned dpi = forWindow ? forWindow(window) : 0;
    return usableDpi(dpi ? dpi : systemDpi());
}

unsigned systemDpi() {
    const auto forSystem = reinterpret_cast<DpiForSystemCall>(userCall("GetDpiForSystem"));
    const unsigned dpi = forSystem ? forSystem() : 0;
    return usableDpi(dpi ? dpi : screenLogicalDpi());
}
