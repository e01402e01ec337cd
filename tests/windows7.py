"""What Windows 7 does not have, for the check of the program's imports: a
program that imports one of these by name does not start there at all
("The procedure entry point ... could not be located"). What the program
wants from newer systems it looks up at run time instead (GetProcAddress),
where a missing call is a quiet no.

The lists are the calls Microsoft's documentation gives a minimum of
Windows 8 or later, among the libraries the program and its runtime link
with and those a change would most likely bring in: the display scale
(DPI) calls, the process and thread information calls, the precise clock
and address waits a newer runtime uses, and the DLLs that came later."""

# DLLs Windows 7 lacks, or has only after an optional update: the API sets
# (api-ms-win-*, ext-ms-win-*) and the universal C runtime among them.
NEWER_DLLS = ("shcore.dll", "combase.dll", "dcomp.dll", "ucrtbase.dll", "vcruntime140.dll", "msvcp140.dll",
              "d3d12.dll", "dxgi.dll", "windows.ui.dll")
NEWER_DLL_PREFIXES = ("api-ms-win-", "ext-ms-win-")

NEWER_CALLS = {
    "kernel32.dll": {
        # Windows 8 and later.
        "SetProcessInformation", "GetProcessInformation", "SetThreadInformation", "GetThreadInformation",
        "GetSystemTimePreciseAsFileTime", "GetCurrentThreadStackLimits", "CreateFile2", "CopyFile2",
        "WaitOnAddress", "WakeByAddressSingle", "WakeByAddressAll", "GetOverlappedResultEx",
        "InitializeSynchronizationBarrier", "EnterSynchronizationBarrier", "DeleteSynchronizationBarrier",
        "PrefetchVirtualMemory", "SetProcessMitigationPolicy", "GetProcessMitigationPolicy",
        "GetCurrentPackageId", "GetPackageFamilyName", "GetFirmwareType",
        # Windows 8, on Windows 7 only with an optional update (KB2533623).
        "SetDefaultDllDirectories", "AddDllDirectory", "RemoveDllDirectory",
        # Windows 8.1 and 10.
        "DiscardVirtualMemory", "OfferVirtualMemory", "ReclaimVirtualMemory", "SetThreadDescription",
        "GetThreadDescription", "VirtualAlloc2", "MapViewOfFile3",
    },
    "user32.dll": {
        # The display scale, Windows 8.1 and 10.
        "GetDpiForWindow", "GetDpiForSystem", "GetSystemMetricsForDpi", "AdjustWindowRectExForDpi",
        "SystemParametersInfoForDpi", "SetProcessDpiAwarenessContext", "SetThreadDpiAwarenessContext",
        "GetThreadDpiAwarenessContext", "GetWindowDpiAwarenessContext", "GetAwarenessFromDpiAwarenessContext",
        "GetDpiFromDpiAwarenessContext", "AreDpiAwarenessContextsEqual", "IsValidDpiAwarenessContext",
        "EnableNonClientDpiScaling", "LogicalToPhysicalPointForPerMonitorDPI",
        "PhysicalToLogicalPointForPerMonitorDPI",
        # Pointer input and the screen's rotation, Windows 8.
        "GetPointerType", "GetPointerInfo", "EnableMouseInPointer", "RegisterPointerInputTarget",
        "InitializeTouchInjection", "InjectTouchInput", "GetDisplayAutoRotationPreferences",
        "SetDisplayAutoRotationPreferences", "IsImmersiveProcess",
    },
}


def missing_on_windows_7(imports):
    """What of imports ({dll: [function names]}, as pe_resources.Image.imports
    gives them) Windows 7 lacks, as readable lines; empty when it has it all."""
    missing = []
    for dll, functions in imports.items():
        name = dll.lower()
        if name in NEWER_DLLS or name.startswith(NEWER_DLL_PREFIXES):
            missing.append(f"{dll} (the whole library)")
            continue
        missing += [f"{dll} {f}" for f in functions if f in NEWER_CALLS.get(name, ())]
    return missing
