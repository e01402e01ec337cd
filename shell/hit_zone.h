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
    unsigned left, top, right, bottom;  // inclusive
};

// The zone of model pixel (x, y); the faces' bounds are inclusive.
HitZone zoneAt(unsigned x, unsigned y);

// The zone of client pixel (x, y) on a screen of dpi: the zone of the model
// pixel that client pixel shows.
HitZone zoneAtClientPixel(unsigned x, unsigned y, unsigned dpi);

// Where a face lies in model pixels, as zoneAt tests it; all zero for ZoneDrag.
FaceBounds faceBounds(HitZone face);

// Where model bounds lie in client pixels on a screen of dpi: every client
// pixel whose model pixel is within them, inclusive.
FaceBounds clientBounds(FaceBounds model, unsigned dpi);

// Where a face lies in client pixels on a screen of dpi: every client pixel
// whose model pixel is the face's, inclusive; all zero for ZoneDrag.
FaceBounds clientFaceBounds(HitZone face, unsigned dpi);
