// FineTimers: the 1 ms timer period the feeder's 1 ms polls rely on while
// the device plays, and only then: on Windows 7 and 8.1 the period holds for
// the whole system. Windows otherwise rounds a wait up to its timer tick,
// often 15.6 ms, and Windows 11 drops the request while the window is
// minimised or covered unless the process asks it not to.
// Also the UI thread's wait for its next message or repaint, which ends on
// time without the period where the system has precise timers.
#pragma once
#include <windows.h>

// Asks for the 1 ms period, also while the window is hidden; quiet on failure,
// nothing when it is held already. From one thread at a time.
void beginFineTimers();

// Gives the period back; nothing when beginFineTimers got none.
void endFineTimers();

// Waits until a message comes for this thread, or ms pass (INFINITE: for a
// message alone). Where the system has high-resolution waitable timers
// (Windows 10 1803 on) the time is kept to the millisecond without the 1 ms
// period; elsewhere the wait ends on the system's timer tick. For one thread.
void waitForMessageOrTime(DWORD ms);
