// The display drawing on a real window: what the back buffer and the window
// hold after a frame, and what a frame does with its pens.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "engine/sample_generator.h"
#include "resources/resource_ids.h"
#include "shell/display_scale.h"
#include "shell/main_window.h"
#include "shell/trace_geometry.h"
#include "shell/waveform_view.h"
#include "tests/display_gdi_watch.h"
#include "tests/display_test_window.h"
#include "tests/scripted_random.h"

namespace {

constexpr int SkinWidth = 400;
constexpr int SkinHeight = 273;
constexpr long ExhaustionFrames = 70000;
constexpr int ReportedMismatches = 5;

// Pixels as 0xRRGGBB, row by row from the top.
struct Pixels {
    uint32_t at[TestWindowHeight][TestWindowWidth];
};
Pixels Skin;
Pixels Background;  // the skin with the axis drawn over it
Pixels Back;
Pixels Shown;
Pixels Earlier;

uint32_t rgb(int red, int green, int blue) { return (red << 16) | (green << 8) | blue; }
int redOf(uint32_t p) { return (p >> 16) & 0xFF; }
int greenOf(uint32_t p) { return (p >> 8) & 0xFF; }
int blueOf(uint32_t p) { return p & 0xFF; }
uint32_t rgbOf(const TraceColour& c) { return rgb(c.red, c.green, c.blue); }

const uint32_t AxisPixel = rgb(0, 78, 15);

// A reproducible spread of draws over the whole range, by index.
int hashScript(long i) {
    uint32_t x = static_cast<uint32_t>(i) * 2654435761u + 0x9E3779B9u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return static_cast<int>(x % 32768);
}
int zeroScript(long) { return 0; }
int maxScript(long) { return 32767; }

void copySurface(HDC surface, int height, Pixels* out) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = TestWindowWidth;
    info.bmiHeader.biHeight = -TestWindowHeight;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP copy = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!copy) {
        ADD_FAILURE() << "no bitmap to copy the surface into: the drawing objects ran out";
        std::memset(out->at, 0, sizeof out->at);
        return;
    }
    const HDC memory = CreateCompatibleDC(nullptr);
    const HGDIOBJ previous = SelectObject(memory, copy);
    std::memset(bits, 0, sizeof out->at);
    BitBlt(memory, 0, 0, TestWindowWidth, height, surface, 0, 0, SRCCOPY);
    GdiFlush();
    const uint32_t* p = static_cast<const uint32_t*>(bits);
    for (int y = 0; y < TestWindowHeight; ++y) {
        for (int x = 0; x < TestWindowWidth; ++x) out->at[y][x] = p[y * TestWindowWidth + x] & 0xFFFFFF;
    }
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(copy);
}

// The back buffer and the window after a frame; the window must show
// exactly what the back buffer holds.
void captureFrame() {
    copySurface(WaveformView.backBuffer, TestWindowHeight, &Back);
    const HDC window = GetDC(MainWindow.window);
    copySurface(window, TestWindowHeight, &Shown);
    ReleaseDC(MainWindow.window, window);
    int mismatches = 0;
    for (int y = 0; y < TestWindowHeight; ++y) {
        for (int x = 0; x < TestWindowWidth; ++x) {
            if (Shown.at[y][x] != Back.at[y][x] && ++mismatches <= ReportedMismatches) {
                ADD_FAILURE() << "window differs from the back buffer at (" << x << ", " << y << ")";
            }
        }
    }
}

void loadSkin() {
    const HBITMAP skin = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(SKIN_BITMAP_RESOURCE));
    ASSERT_NE(skin, nullptr) << "no skin bitmap resource " << SKIN_BITMAP_RESOURCE;
    BITMAP shape = {};
    GetObjectW(skin, sizeof shape, &shape);
    ASSERT_EQ(shape.bmWidth, SkinWidth);
    ASSERT_EQ(shape.bmHeight, SkinHeight);
    const HDC surface = CreateCompatibleDC(nullptr);
    const HGDIOBJ previous = SelectObject(surface, skin);
    copySurface(surface, SkinHeight, &Skin);
    SelectObject(surface, previous);
    DeleteDC(surface);
    DeleteObject(skin);
    Background = Skin;
    for (int x = 39; x <= 273; ++x) Background.at[135][x] = AxisPixel;
}

class DisplayWindow : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(startGdiWatch()) << "the pen imports were not found";
        ASSERT_TRUE(plantBitmapRefusals()) << "the bitmap imports were not found";
        ASSERT_TRUE(openTestWindow(L"Zinnetar display test", false));
        loadSkin();
    }
};
const auto* const Registered = ::testing::AddGlobalTestEnvironment(new DisplayWindow);

void ensureDisplay() {
    if (!WaveformView.ready) {
        EXPECT_TRUE(initDisplay()) << "with the skin in the resources every surface should have been made";
    }
    pumpTestWindow();
}

// Renders one frame with colours from script and gives the trace that frame drew.
void renderScripted(DrawScript script, TracePlan* plan) {
    scriptDraws(script);
    planTrace(SampleBuffer, plan);
    scriptDraws(script);
    renderFrame();
    ASSERT_EQ(drawsTaken(), 3 * 440);
    captureFrame();
}

struct Box {
    int left, top, right, bottom;
};
Box segmentBox(const TracePlan& plan, int k) {
    const ScreenPoint from = k == 0 ? plan.start : plan.ends[k - 1];
    const ScreenPoint to = plan.ends[k];
    return Box{from.x < to.x ? from.x : to.x, from.y < to.y ? from.y : to.y, from.x < to.x ? to.x : from.x,
               from.y < to.y ? to.y : from.y};
}

// Whether some segment of the plan covers (x, y) and has that pixel's colour.
bool paintedByTrace(const TracePlan& plan, int x, int y, uint32_t pixel) {
    for (int k = 0; k < TraceSegmentCount; ++k) {
        const Box b = segmentBox(plan, k);
        if (x >= b.left && x <= b.right && y >= b.top && y <= b.bottom && rgbOf(plan.colours[k]) == pixel) return true;
    }
    return false;
}

// Off the trace the frame is the skin with the axis, exactly; every other
// pixel lies on a segment and has its colour; every segment drew its start.
void expectFrameShowsTrace(const TracePlan& plan, const Pixels& frame) {
    int faults = 0;
    for (int y = 0; y < SkinHeight; ++y) {
        for (int x = 0; x < SkinWidth; ++x) {
            const uint32_t p = frame.at[y][x];
            if (p == Background.at[y][x]) continue;
            if (!paintedByTrace(plan, x, y, p) && ++faults <= ReportedMismatches) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << p << ", skin " << Background.at[y][x]
                              << std::dec << ", and no segment there has that colour";
            }
            if ((redOf(p) > 10 || greenOf(p) < 50 || greenOf(p) > 106 || blueOf(p) > 30) && ++faults <= ReportedMismatches) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is not a trace green: " << std::hex << p;
            }
        }
    }
    for (int k = 0; k < TraceSegmentCount; ++k) {
        const ScreenPoint from = k == 0 ? plan.start : plan.ends[k - 1];
        if (from.x == plan.ends[k].x && from.y == plan.ends[k].y) continue;  // nothing to draw
        if (!paintedByTrace(plan, from.x, from.y, frame.at[from.y][from.x]) && ++faults <= ReportedMismatches) {
            ADD_FAILURE() << "segment " << k + 1 << " did not draw its start (" << from.x << ", " << from.y << ")";
        }
    }
}

}  // namespace

// Must run first: the display is not set up until a test below asks for it.
TEST(BeforeInitDisplay, RenderFrameDrawsNothing) {
    ASSERT_FALSE(WaveformView.ready) << "this test must run before any other frame test";
    const HDC window = GetDC(MainWindow.window);
    const HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
    const RECT whole = {0, 0, TestWindowWidth, TestWindowHeight};
    FillRect(window, &whole, magenta);
    DeleteObject(magenta);
    ReleaseDC(MainWindow.window, window);

    scriptDraws(hashScript);
    resetGdiWatch();
    renderFrame();
    EXPECT_EQ(drawsTaken(), 0);
    EXPECT_EQ(GdiWatch.pensCreated, 0);

    const HDC after = GetDC(MainWindow.window);
    copySurface(after, TestWindowHeight, &Shown);
    ReleaseDC(MainWindow.window, after);
    for (int y = 0; y < TestWindowHeight; ++y) {
        for (int x = 0; x < TestWindowWidth; ++x) {
            ASSERT_EQ(Shown.at[y][x], rgb(255, 0, 255)) << "(" << x << ", " << y << ")";
        }
    }
}

TEST(GdiWatch, SeesAPenReleasedWhileStillSelected) {
    const HDC scratch = CreateCompatibleDC(nullptr);
    resetGdiWatch();
    const HPEN pen = CreatePen(PS_SOLID, 0, RGB(1, 2, 3));
    const HGDIOBJ previous = SelectObject(scratch, pen);
    DeleteObject(pen);
    EXPECT_EQ(GdiWatch.pensCreated, 1);
    EXPECT_EQ(GdiWatch.releasedWhileSelected, 1);
    SelectObject(scratch, previous);
    DeleteObject(pen);
    DeleteDC(scratch);
}

TEST(InitDisplay, SizesTheBackBufferToTheClientAreaInTheWindowsFormat) {
    ensureDisplay();
    RECT client = {};
    GetClientRect(MainWindow.window, &client);
    EXPECT_EQ(WaveformView.width, client.right);
    EXPECT_EQ(WaveformView.height, client.bottom);
    EXPECT_EQ(WaveformView.width, 400);
    EXPECT_EQ(WaveformView.height, 300);

    BITMAP back = {};
    ASSERT_NE(GetObjectW(WaveformView.backBitmap, sizeof back, &back), 0);
    EXPECT_EQ(back.bmWidth, 400);
    EXPECT_EQ(back.bmHeight, 300);
    const HDC window = GetDC(MainWindow.window);
    EXPECT_EQ(back.bmBitsPixel, GetDeviceCaps(window, BITSPIXEL));
    ReleaseDC(MainWindow.window, window);
    EXPECT_EQ(GetCurrentObject(WaveformView.backBuffer, OBJ_BITMAP), WaveformView.backBitmap);
    EXPECT_EQ(GetCurrentObject(WaveformView.skinSurface, OBJ_BITMAP), WaveformView.skinBitmap);
}

struct ScaleCase {
    unsigned dpi;
    int width, height;          // the back buffer: the window at that DPI
    int skinWidth, skinHeight;  // the skin drawn for it
};

// The skins carried (192, 288), one shrunk (144), one grown (400), one
// below 96 (72), and back to the 1x bitmap.
const ScaleCase ScaleCases[] = {
    {192, 800, 600, 800, 546}, {144, 600, 450, 600, 410}, {288, 1200, 900, 1200, 819},
    {400, 1667, 1250, 1667, 1138}, {72, 300, 225, 300, 205}, {96, 400, 300, 400, 273},
};

// Each change of DPI makes the bitmaps for the new screen, selects them and
// releases the ones they replace, so moving between monitors leaks nothing;
// the skin is a bitmap of that screen's size, the 1x one again at 96 DPI.
TEST(ScaleDisplay, EachDpiGetsItsOwnBitmapsAndTheOldOnesAreReleased) {
    ensureDisplay();
    for (const ScaleCase& c : ScaleCases) {
        const HBITMAP oldBack = WaveformView.backBitmap, oldSkin = WaveformView.skinBitmap;
        EXPECT_TRUE(scaleDisplay(c.dpi)) << c.dpi << " DPI";
        EXPECT_EQ(GetObjectType(oldBack), 0u) << "the back buffer before " << c.dpi << " DPI was kept";
        EXPECT_EQ(GetObjectType(oldSkin), 0u) << "the skin before " << c.dpi << " DPI was kept";
        EXPECT_EQ(GetCurrentObject(WaveformView.backBuffer, OBJ_BITMAP), WaveformView.backBitmap) << c.dpi;
        EXPECT_EQ(GetCurrentObject(WaveformView.skinSurface, OBJ_BITMAP), WaveformView.skinBitmap) << c.dpi;
        EXPECT_EQ(WaveformView.width, c.width) << c.dpi << " DPI";
        EXPECT_EQ(WaveformView.height, c.height) << c.dpi << " DPI";
        BITMAP back = {}, skin = {};
        ASSERT_NE(GetObjectW(WaveformView.backBitmap, sizeof back, &back), 0) << c.dpi << " DPI";
        ASSERT_NE(GetObjectW(WaveformView.skinBitmap, sizeof skin, &skin), 0) << c.dpi << " DPI";
        EXPECT_EQ(back.bmWidth, c.width) << c.dpi << " DPI";
        EXPECT_EQ(back.bmHeight, c.height) << c.dpi << " DPI";
        EXPECT_EQ(skin.bmWidth, c.skinWidth) << c.dpi << " DPI";
        EXPECT_EQ(skin.bmHeight, c.skinHeight) << c.dpi << " DPI";
    }
}

struct ScaleFailure {
    const char* name;
    BitmapRefusal refused;
};

// A DPI whose back buffer or skin cannot be made changes nothing: the
// display keeps its bitmaps, its size and its DPI, and the frames after it
// are the frames before it, pixel for pixel.
TEST(ScaleDisplay, ADpiWhoseBitmapsCannotBeMadeLeavesTheDisplayAsItWas) {
    const ScaleFailure Failures[] = {
        {"the back buffer refused", RefuseCompatibleBitmaps},
        {"the 2x skin's bitmap refused", RefuseDibSections},
    };
    ensureDisplay();
    ASSERT_TRUE(scaleDisplay(ModelDpi));
    clearSample();
    TracePlan plan;
    renderScripted(zeroScript, &plan);
    Earlier = Back;
    for (const ScaleFailure& f : Failures) {
        const HBITMAP back = WaveformView.backBitmap, skin = WaveformView.skinBitmap;
        refuseBitmaps(f.refused);
        const bool scaled = scaleDisplay(192);
        refuseBitmaps(RefuseNoBitmap);
        EXPECT_FALSE(scaled) << f.name;
        EXPECT_EQ(WaveformView.width, 400) << f.name;
        EXPECT_EQ(WaveformView.height, 300) << f.name;
        EXPECT_EQ(MainWindow.dpi, ModelDpi) << f.name;
        EXPECT_EQ(WaveformView.backBitmap, back) << f.name;
        EXPECT_EQ(WaveformView.skinBitmap, skin) << f.name;
        EXPECT_EQ(GetCurrentObject(WaveformView.backBuffer, OBJ_BITMAP), back) << f.name;
        EXPECT_EQ(GetCurrentObject(WaveformView.skinSurface, OBJ_BITMAP), skin) << f.name;
        renderScripted(zeroScript, &plan);
        int differing = 0;
        for (int y = 0; y < TestWindowHeight; ++y) {
            for (int x = 0; x < TestWindowWidth; ++x) differing += Back.at[y][x] != Earlier.at[y][x];
        }
        EXPECT_EQ(differing, 0) << f.name << ": pixels that changed";
    }
}

TEST(Frame, SilenceIsAFlatTraceOverTheAxis) {
    ensureDisplay();
    clearSample();
    TracePlan plan;
    renderScripted(hashScript, &plan);

    // The line to each point leaves the point itself undrawn, so column x
    // shows the segment that starts there: 43 + k from segment 2k + 2. The
    // last point, 263, is drawn by no segment and shows the axis.
    Pixels expected = Background;
    for (int x = 43; x <= 262; ++x) expected.at[135][x] = rgbOf(plan.colours[2 * (x - 43) + 1]);
    for (int y = 0; y < SkinHeight; ++y) {
        for (int x = 0; x < SkinWidth; ++x) {
            ASSERT_EQ(Back.at[y][x], expected.at[y][x]) << std::hex << "(" << std::dec << x << ", " << y << ")";
        }
    }
    for (int x = 39; x <= 42; ++x) EXPECT_EQ(Back.at[135][x], AxisPixel) << x;
    for (int x = 263; x <= 273; ++x) EXPECT_EQ(Back.at[135][x], AxisPixel) << x;
    EXPECT_EQ(Back.at[135][274], Skin.at[135][274]);
    EXPECT_EQ(Back.at[135][38], Skin.at[135][38]);
}

struct ShadeCase {
    const char* name;
    DrawScript sound;    // draws for the generated sound
    DrawScript colours;  // draws for the frame's shades
};

void PrintTo(const ShadeCase& c, std::ostream* out) { *out << c.name; }

class GeneratedSound : public ::testing::TestWithParam<ShadeCase> {};

TEST_P(GeneratedSound, TraceLiesWhereTheGeometrySaysInGreenShades) {
    ensureDisplay();
    scriptDraws(GetParam().sound);
    generateSample();
    TracePlan plan;
    renderScripted(GetParam().colours, &plan);
    expectFrameShowsTrace(plan, Back);
}

INSTANTIATE_TEST_SUITE_P(Draws, GeneratedSound,
                         ::testing::Values(ShadeCase{"spread", hashScript, hashScript},
                                           ShadeCase{"darkest", hashScript, zeroScript},
                                           ShadeCase{"brightest", hashScript, maxScript},
                                           ShadeCase{"pureSine", zeroScript, hashScript},
                                           ShadeCase{"highestTone", maxScript, hashScript}),
                         [](const ::testing::TestParamInfo<ShadeCase>& info) { return info.param.name; });

TEST(Frame, TwoFramesOfOneSoundDifferOnlyInTraceShades) {
    ensureDisplay();
    scriptDraws(hashScript);
    generateSample();

    scriptDraws(hashScript);
    TracePlan first;
    TracePlan second;
    planTrace(SampleBuffer, &first);
    planTrace(SampleBuffer, &second);

    scriptDraws(hashScript);
    renderFrame();
    captureFrame();
    Earlier = Back;
    renderFrame();
    ASSERT_EQ(drawsTaken(), 2 * 3 * 440);
    captureFrame();

    long differing = 0;
    int faults = 0;
    for (int y = 0; y < SkinHeight; ++y) {
        for (int x = 0; x < SkinWidth; ++x) {
            if (Earlier.at[y][x] == Back.at[y][x]) continue;
            ++differing;
            const bool onTrace = paintedByTrace(first, x, y, Earlier.at[y][x]) || Earlier.at[y][x] == Background.at[y][x];
            const bool stillOnTrace = paintedByTrace(second, x, y, Back.at[y][x]) || Back.at[y][x] == Background.at[y][x];
            if (!(onTrace && stillOnTrace) && ++faults <= ReportedMismatches) {
                ADD_FAILURE() << "(" << x << ", " << y << ") changed off the trace";
            }
        }
    }
    EXPECT_GT(differing, 400) << "the shades did not change";
    expectFrameShowsTrace(first, Earlier);
    expectFrameShowsTrace(second, Back);
}

// A frame copies only what changes, the trace band; a paint request, which
// comes when the window may show anything, shows the whole frame again.
TEST(Frame, APaintRequestShowsTheWholeFrameAgain) {
    ensureDisplay();
    renderFrame();
    const HDC window = GetDC(MainWindow.window);
    const HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
    const RECT damaged = {0, 0, TestWindowWidth, TestWindowHeight};
    FillRect(window, &damaged, magenta);
    DeleteObject(magenta);
    ReleaseDC(MainWindow.window, window);
    scriptDraws(hashScript);
    paintWholeFrame();
    captureFrame();  // fails on every pixel of the window that is not the back buffer's
    EXPECT_EQ(Shown.at[10][10], Skin.at[10][10]) << "the corner outside the trace band";
}

TEST(PenHygiene, EveryPenIsDeselectedThenReleasedWithinItsFrame) {
    ensureDisplay();
    scriptDraws(hashScript);
    generateSample();
    const HGDIOBJ selectedBefore = GetCurrentObject(WaveformView.backBuffer, OBJ_PEN);
    EXPECT_EQ(selectedBefore, GetStockObject(BLACK_PEN)) << "a pen of an earlier frame is still selected";
    for (int frame = 0; frame < 3; ++frame) {
        resetGdiWatch();
        renderFrame();
        EXPECT_EQ(GdiWatch.pensCreated, 441) << "the axis pen and one per segment";
        EXPECT_EQ(GdiWatch.pensReleased, 441);
        EXPECT_EQ(GdiWatch.releaseRefusals, 0);
        EXPECT_EQ(GdiWatch.releasedWhileSelected, 0) << "Windows refuses these, and the pen leaks";
        EXPECT_EQ(GdiWatch.livePens, 0);
        EXPECT_EQ(GetCurrentObject(WaveformView.backBuffer, OBJ_PEN), selectedBefore);
    }
}

TEST(Exhaustion, SeventyThousandFramesLeaveThePensAvailable) {
    ensureDisplay();
    scriptDraws(hashScript);
    generateSample();
    resetGdiWatch();
    const auto started = std::chrono::steady_clock::now();
    for (long frame = 0; frame < ExhaustionFrames; ++frame) {
        renderFrame();
        if (frame % 256 == 0) pumpTestWindow();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%ld frames in %.1f s\n", ExhaustionFrames, seconds);
    EXPECT_EQ(GdiWatch.pensCreated, ExhaustionFrames * 441);
    EXPECT_EQ(GdiWatch.pensReleased, ExhaustionFrames * 441);
    EXPECT_EQ(GdiWatch.livePens, 0);

    const HPEN fresh = CreatePen(PS_SOLID, 0, RGB(1, 2, 3));
    EXPECT_NE(fresh, nullptr) << "the pens ran out";
    DeleteObject(fresh);

    TracePlan plan;
    renderScripted(hashScript, &plan);
    expectFrameShowsTrace(plan, Back);
}
