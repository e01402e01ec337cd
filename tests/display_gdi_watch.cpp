#include "tests/display_gdi_watch.h"

#include <cstring>

GdiWatchRecord GdiWatch = {};

namespace {

constexpr int WatchedSurfaceCapacity = 16;  // surfaces pens were selected into

using CreatePenCall = HPEN(WINAPI*)(int, int, COLORREF);
using SelectObjectCall = HGDIOBJ(WINAPI*)(HDC, HGDIOBJ);
using DeleteObjectCall = BOOL(WINAPI*)(HGDIOBJ);
using CompatibleBitmapCall = HBITMAP(WINAPI*)(HDC, int, int);
using DibSectionCall = HBITMAP(WINAPI*)(HDC, const BITMAPINFO*, UINT, void**, HANDLE, DWORD);

struct GdiWatchState {
    CreatePenCall createPen;        // the system's own entry points
    SelectObjectCall selectObject;
    DeleteObjectCall deleteObject;
    HPEN live[WatchedPenCapacity];
    HDC surfaces[WatchedSurfaceCapacity];
    int surfaceCount;
    CompatibleBitmapCall compatibleBitmap;
    DibSectionCall dibSection;
    BitmapRefusal refusing;
};
GdiWatchState Watch = {};

int livePenIndex(HGDIOBJ object) {
    for (int i = 0; i < GdiWatch.livePens; ++i) {
        if (Watch.live[i] == object) return i;
    }
    return -1;
}

void rememberSurface(HDC surface) {
    for (int i = 0; i < Watch.surfaceCount; ++i) {
        if (Watch.surfaces[i] == surface) return;
    }
    if (Watch.surfaceCount < WatchedSurfaceCapacity) Watch.surfaces[Watch.surfaceCount++] = surface;
}

bool selectedSomewhere(HGDIOBJ pen) {
    for (int i = 0; i < Watch.surfaceCount; ++i) {
        if (GetCurrentObject(Watch.surfaces[i], OBJ_PEN) == pen) return true;
    }
    return false;
}

HPEN WINAPI watchedCreatePen(int style, int width, COLORREF colour) {
    const HPEN pen = Watch.createPen(style, width, colour);
    if (pen) {
        ++GdiWatch.pensCreated;
        if (GdiWatch.livePens < WatchedPenCapacity) Watch.live[GdiWatch.livePens++] = pen;
    }
    return pen;
}

HGDIOBJ WINAPI watchedSelectObject(HDC surface, HGDIOBJ object) {
    if (GetObjectType(object) == OBJ_PEN) rememberSurface(surface);
    return Watch.selectObject(surface, object);
}

BOOL WINAPI watchedDeleteObject(HGDIOBJ object) {
    const int index = livePenIndex(object);
    if (index < 0) return Watch.deleteObject(object);
    if (selectedSomewhere(object)) ++GdiWatch.releasedWhileSelected;
    const BOOL released = Watch.deleteObject(object);
    if (!released) {
        ++GdiWatch.releaseRefusals;
        return released;
    }
    ++GdiWatch.pensReleased;
    Watch.live[index] = Watch.live[--GdiWatch.livePens];
    return released;
}

HBITMAP WINAPI refusingCompatibleBitmap(HDC surface, int width, int height) {
    if (Watch.refusing != RefuseCompatibleBitmaps) return Watch.compatibleBitmap(surface, width, height);
    ++GdiWatch.bitmapsRefused;
    return nullptr;
}

HBITMAP WINAPI refusingDibSection(HDC surface, const BITMAPINFO* format, UINT usage, void** bits, HANDLE section,
                                  DWORD offset) {
    if (Watch.refusing != RefuseDibSections) return Watch.dibSection(surface, format, usage, bits, section, offset);
    ++GdiWatch.bitmapsRefused;
    if (bits) *bits = nullptr;
    return nullptr;
}

// Points every import slot of dll!name in this program at replacement and
// gives back the entry point it held.
bool patchImport(const char* dll, const char* name, void* replacement, void** original) {
    BYTE* const base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    bool found = false;
    for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); library->Name;
         ++library) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + library->Name), dll) != 0) continue;
        const DWORD lookup = library->OriginalFirstThunk ? library->OriginalFirstThunk : library->FirstThunk;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + lookup);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) continue;
            DWORD protection = 0;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
            *original = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            found = true;
        }
    }
    return found;
}

}  // namespace

bool startGdiWatch() {
    void* createPen = nullptr;
    void* selectObject = nullptr;
    void* deleteObject = nullptr;
    const bool patched = patchImport("gdi32.dll", "CreatePen", reinterpret_cast<void*>(watchedCreatePen), &createPen) &&
                         patchImport("gdi32.dll", "SelectObject", reinterpret_cast<void*>(watchedSelectObject),
                                     &selectObject) &&
                         patchImport("gdi32.dll", "DeleteObject", reinterpret_cast<void*>(watchedDeleteObject),
                                     &deleteObject);
    Watch.createPen = reinterpret_cast<CreatePenCall>(createPen);
    Watch.selectObject = reinterpret_cast<SelectObjectCall>(selectObject);
    Watch.deleteObject = reinterpret_cast<DeleteObjectCall>(deleteObject);
    return patched;
}

void resetGdiWatch() {
    GdiWatch.pensCreated = 0;
    GdiWatch.pensReleased = 0;
    GdiWatch.releaseRefusals = 0;
    GdiWatch.releasedWhileSelected = 0;
}

bool plantBitmapRefusals() {
    void* compatibleBitmap = nullptr;
    void* dibSection = nullptr;
    const bool patched = patchImport("gdi32.dll", "CreateCompatibleBitmap",
                                     reinterpret_cast<void*>(refusingCompatibleBitmap), &compatibleBitmap) &&
                         patchImport("gdi32.dll", "CreateDIBSection", reinterpret_cast<void*>(refusingDibSection),
                                     &dibSection);
    Watch.compatibleBitmap = reinterpret_cast<CompatibleBitmapCall>(compatibleBitmap);
    Watch.dibSection = reinterpret_cast<DibSectionCall>(dibSection);
    Watch.refusing = RefuseNoBitmap;
    return patched;
}

void refuseBitmaps(BitmapRefusal which) {
    Watch.refusing = which;
    GdiWatch.bitmapsRefused = 0;
}
