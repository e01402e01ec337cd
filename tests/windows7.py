"""What Windows 7 does not have, for the check of the program's imports: a
program that imports one of these by name does not start there at all
("The procedure entry point ... could not be located"). What the program
wants from newer systems it looks up at run time instead (GetProcAddress),
where a missing call is a quiet no. Also here: Windows' Known DLLs, the only
libraries the program may import (not_known).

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


# Windows' Known DLLs: a library of one of these names is always taken from
# the system folder, with the libraries it imports itself; any other name a
# program imports is looked for in the program's own folder first
# (Microsoft, "Dynamic-link library search order" and "Dynamic-link library
# security"). Microsoft's documentation names the list's place, the values
# of HKLM\System\CurrentControlSet\Control\Session Manager\KnownDLLs, and
# these are the values of Windows 7 (SP1) there, 32-bit and 64-bit alike.
WINDOWS_7_KNOWN_DLLS = frozenset((
    "advapi32.dll", "clbcatq.dll", "comdlg32.dll", "difxapi.dll", "gdi32.dll", "iertutil.dll", "imagehlp.dll",
    "imm32.dll", "kernel32.dll", "lpk.dll", "msctf.dll", "msvcrt.dll", "normaliz.dll", "nsi.dll", "ole32.dll",
    "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "sechost.dll", "setupapi.dll", "shell32.dll", "shlwapi.dll",
    "urlmon.dll", "user32.dll", "usp10.dll", "wininet.dll", "wldap32.dll", "ws2_32.dll"))
# Windows 7's that Windows 10 and 11 no longer list: an import of one of
# these would be searched for beside the program there.
NO_LONGER_KNOWN = frozenset(("iertutil.dll", "lpk.dll", "urlmon.dll", "usp10.dll", "wininet.dll"))
# Known on every Windows from 7 to 11 (the names later versions added
# are no help on Windows 7).
KNOWN_DLLS = WINDOWS_7_KNOWN_DLLS - NO_LONGER_KNOWN


def not_known(imports):
    """The DLLs of imports ({dll: [function names]}) that are not Known DLLs
    on every Windows from 7 to 11, sorted; empty when all are."""
    return sorted(dll for dll in imports if dll.lower() not in KNOWN_DLLS)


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
