#include "shell/sound_history.h"

SoundHistoryRecord SoundHistory;

void rememberSound(uint32_t start) {
    // Next! always adds to the end, also after Back: the sounds walked past
    // stay in the history in the order they were first made.
    SoundHistory.newest = SoundHistory.kept == 0 ? 0 : (SoundHistory.newest + 1) % SoundHistoryCapacity;
    SoundHistory.starts[SoundHistory.newest] = start;
    if (SoundHistory.kept < SoundHistoryCapacity) ++SoundHistory.kept;
    SoundHistory.back = 0;
}

bool stepBackInHistory(uint32_t* start) {
    if (SoundHistory.back + 1 >= SoundHistory.kept) return false;
    ++SoundHistory.back;
    const int index = (SoundHistory.newest - SoundHistory.back + SoundHistoryCapacity) % SoundHistoryCapacity;
    *start = SoundHistory.starts[index];
    return true;
}
