// FineTimers: the 1 ms timer period the main loop's and the feeder's
// Sleep(1) rely on. Windows otherwise rounds a sleep up to its timer tick,
// often 15.6 ms, and Windows 11 drops the request while the window is
// minimised or covered unless the process asks it not to.
#pragma once

// Asks for the 1 ms period, also while the window is hidden; quiet on failure.
void beginFineTimers();

// Gives the period back; nothing when beginFineTimers got none.
void endFineTimers();
