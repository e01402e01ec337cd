#include "shell/waveform_view.h"

#include "engine/sample_generator.h"
#include "shell/display_scale.h"
#include "shell/main_window.h"
#include "shell/scaled_skin.h"
#include "shell/trace_geometry.h"

WaveformViewRecord WaveformView = {};

namespace {

// The trace of the frame being painted; static, so a frame allocates nothing.
TracePlan FrameTrace;

COLORREF penColour(const TraceColour& c) {
    return RGB(c.red, c.green, c.blue);
}

// Draws one line from the current position, from, to to, in a pen of its
// own, width screen pixels across: GDI's one-pixel pen (a wide pen costs
// several times as much), once for each pixel across, side by side. The
// previous pen goes back into the surface before the new one is released:
// Windows refuses to delete a pen that is still selected, and it would leak.
void drawLineInOwnPen(HDC surface, COLORREF colour, int width, ScreenPoint from, ScreenPoint to) {
    const HPEN pen = CreatePen(PS_SOLID, 0, colour);
    const HGDIOBJ previous = SelectObject(surface, pen);
    if (width == 1) {
        LineTo(surface, to.x, to.y);
    } else {
        // In one call: each call of GDI's costs more than its pixels do.
        POINT ends[2 * WidestTrace];
        DWORD counts[WidestTrace];
        const int copies = width < WidestTrace ? width : WidestTrace;
        for (int copy = 0; copy < copies; ++copy) {
            const ScreenPoint by = traceLineOffset(from, to, width, copy);
            ends[2 * copy] = {from.x + by.x, from.y + by.y};
            ends[2 * copy + 1] = {to.x + by.x, to.y + by.y};
            counts[copy] = 2;
        }
        PolyPolyline(surface, ends, counts, copies);
    }
    SelectObject(surface, previous);
    DeleteObject(pen);
}

// Puts a fresh bitmap into a surface in place of the one it held, which is
// released once it is out of the surface (a selected bitmap cannot be).
void replaceBitmap(HDC surface, HBITMAP* held, HBITMAP fresh) {
    SelectObject(surface, fresh);
    if (*held) DeleteObject(*held);
    *held = fresh;
}

}  // namespace

bool initDisplay() {
    // Made once here, kept through every DPI change.
    const HDC windowSurface = GetDC(MainWindow.window);
    WaveformView.skinSurface = CreateCompatibleDC(windowSurface);
    WaveformView.backBuffer = CreateCompatibleDC(windowSurface);
    ReleaseDC(MainWindow.window, windowSurface);

    // Frames are drawn whatever could be made (a missing surface only makes
    // them blank); the result says whether everything was.
    const bool scaled = scaleDisplay(MainWindow.dpi);
    WaveformView.ready = true;
    return windowSurface && WaveformView.skinSurface && WaveformView.backBuffer && scaled;
}

bool scaleDisplay(unsigned dpi) {
    // The window's size at this DPI, not its client rectangle: a window
    // first shown minimised has an empty one, and a back buffer of no
    // pixels would stay blank after the window is restored.
    const int width = screenEdge(MainWindowWidth, dpi);
    const int height = screenEdge(MainWindowHeight, dpi);
    const HDC windowSurface = GetDC(MainWindow.window);
    const HBITMAP back = CreateCompatibleBitmap(windowSurface, width, height);
    const HBITMAP skin = makeScaledSkin(MainWindow.instance, windowSurface, dpi);
    ReleaseDC(MainWindow.window, windowSurface);

    // Once there are buffers, both or neither: a frame never mixes a buffer
    // of one size with a skin or a DPI of another. The first time, a missing
    // skin leaves frames drawn over none.
    const bool first = !WaveformView.backBitmap;
    if (!back || (!skin && !first)) {
        if (back) DeleteObject(back);
        if (skin) DeleteObject(skin);
        return false;
    }
    replaceBitmap(WaveformView.backBuffer, &WaveformView.backBitmap, back);
    if (skin) replaceBitmap(WaveformView.skinSurface, &WaveformView.skinBitmap, skin);
    WaveformView.width = width;
    WaveformView.height = height;
    WaveformView.bandOnly = false;
    MainWindow.dpi = dpi;
    return skin != nullptr;
}

void renderFrame() {
    if (!WaveformView.ready) return;
    const HDC windowSurface = GetDC(MainWindow.window);
    const HDC back = WaveformView.backBuffer;
    const unsigned dpi = MainWindow.dpi;

    // Outside the trace band a frame is the skin, which a whole frame left
    // in the back buffer and on the window; only the band is copied again,
    // since each copy costs by its pixels, and the more so at a larger scale.
    RECT copied = {0, 0, WaveformView.width, WaveformView.height};
    if (WaveformView.bandOnly) {
        copied = {screenEdge(TraceBandLeft, dpi), screenEdge(TraceBandTop, dpi), screenEdge(TraceBandRight + 1, dpi),
                  screenEdge(TraceBandBottom + 1, dpi)};
    }
    const int copiedWidth = copied.right - copied.left, copiedHeight = copied.bottom - copied.top;
    BitBlt(back, copied.left, copied.top, copiedWidth, copiedHeight, WaveformView.skinSurface, copied.left, copied.top,
           SRCCOPY);

    const int width = traceWidth(dpi);
    const ScreenPoint axisStart = scaledPoint(AxisStart, dpi);
    MoveToEx(back, axisStart.x, axisStart.y, nullptr);
    drawLineInOwnPen(back, penColour(AxisColour), width, axisStart, scaledPoint(AxisEnd, dpi));

    planTrace(SampleBuffer, &FrameTrace);
    scaleTrace(&FrameTrace, dpi);
    MoveToEx(back, FrameTrace.start.x, FrameTrace.start.y, nullptr);
    for (int i = 0; i < TraceSegmentCount; ++i) {
        const ScreenPoint from = i == 0 ? FrameTrace.start : FrameTrace.ends[i - 1];
        drawLineInOwnPen(back, penColour(FrameTrace.colours[i]), width, from, FrameTrace.ends[i]);
    }

    BitBlt(windowSurface, copied.left, copied.top, copiedWidth, copiedHeight, back, copied.left, copied.top, SRCCOPY);
    ReleaseDC(MainWindow.window, windowSurface);
    WaveformView.bandOnly = true;
}

void paintWholeFrame() {
    WaveformView.bandOnly = false;
    renderFrame();
}
