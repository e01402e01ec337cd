// The zlib streams and PNG files the skin decoding tests read, with what
// each must decode to: tables written at build time by tests/skin_fixtures.py,
// whose docstring says how each is made and checked.
#pragma once
#include <cstddef>
#include <cstdint>

struct FixtureBytes {
    const uint8_t* bytes;
    size_t size;
};

// A good stream and the data it inflates to.
struct InflateSample {
    const char* name;
    FixtureBytes stream;
    FixtureBytes data;
};

// A stream with one fault, beside the same stream without it and its data.
struct InflateFault {
    const char* name;
    FixtureBytes good;
    FixtureBytes data;
    FixtureBytes broken;
};

// A good PNG file, PIL's reading of it as RGB bytes, and the filter types
// its rows use (bit n set: some row uses filter type n).
struct PngSample {
    const char* name;
    FixtureBytes png;
    int width;
    int height;
    FixtureBytes rgb;
    unsigned filterTypes;
};

// A file the skin reader must refuse: another kind of PNG, or a broken one.
struct PngRefusal {
    const char* name;
    FixtureBytes png;
};

extern const InflateSample InflateSamples[];
extern const int InflateSampleCount;
extern const InflateFault InflateFaults[];
extern const int InflateFaultCount;
extern const PngSample PngSamples[];
extern const int PngSampleCount;
extern const PngRefusal PngRefusals[];
extern const int PngRefusalCount;
