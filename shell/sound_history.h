// SoundHistory: the last sounds Next! made, each kept as the random state its
// generation started from, so that Back can make any of them again bit for bit.
#pragma once
#include <cstdint>

constexpr int SoundHistoryCapacity = 32;  // sounds kept; older ones are forgotten

struct SoundHistoryRecord {
    uint32_t starts[SoundHistoryCapacity];  // a ring of start states, oldest overwritten first
    int newest;                             // index in starts of the last sound Next! made
    int kept;                               // sounds in the ring, 0..SoundHistoryCapacity
    int back;                               // steps from the newest to the sound shown, 0..kept - 1
};
extern SoundHistoryRecord SoundHistory;

// Next!: a new sound is made from start; it becomes the newest and the one shown.
void rememberSound(uint32_t start);

// Back: true and the start state of the sound made before the one shown,
// which becomes the one shown; false, and nothing changes, at the oldest.
bool stepBackInHistory(uint32_t* start);
