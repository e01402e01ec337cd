// FineTimers: the 1 ms timer period the feeder's 1 ms polls rely on while
// the device plays, and only then: on Windows 7 and 8.1 the period holds for
// the whole system. Windows otherwise rounds a wait up to its timer tick,
// often 15.6 ms, and Windows 11 drops the request while the window is
// minimised or covered unless the process asks it not to.
#pragma once

// Asks for the 1 ms period, also while the window is hidden; quiet on failure,
// nothing when it is held already. From one thread at a time.
void beginFineTimers();

// Gives the period back; nothing when beginFineTimers got none.
void endFineTimers();
