// HitZone: which part of the television a left-button press lands on.
#pragma once

enum HitZone {
    ZoneClose,  // the small close mark: end the program
    ZoneNext,   // the Next! face: make a new sound
    ZonePlay,   // the Play face: play the sound from its start
    ZoneSave,   // the save... label: save the sound as a WAV file
    ZoneDrag,   // anywhere else: pick the window up and drag it
};

struct FaceBounds {
    unsigned left, top, right, bottom;  // client pixels, inclusive
};

// The zone of client pixel (x, y); the faces' bounds are inclusive.
HitZone zoneAt(unsigned x, unsigned y);

// Where a face lies on the window, as zoneAt tests it; all zero for ZoneDrag.
FaceBounds faceBounds(HitZone face);
