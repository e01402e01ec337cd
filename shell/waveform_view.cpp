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

// Draws one line in a pen of its own. The previous pen goes back into the
// surface before the new one is released: Windows refuses to delete a pen
// that is still selected, and the pen would leak.
void drawLineInOwnPen(HDC surface, COLORREF colour, int width, ScreenPoint to) {
    const HPEN pen = CreatePen(PS_SOLID, width, colour);
    const HGDIOBJ previous = SelectObject(surface, pen);
    LineTo(surface, to.x, to.y);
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
    MainWindow.dpi = dpi;
    return skin != nullptr;
}

void renderFrame() {
    if (!WaveformView.ready) return;
    const HDC windowSurface = GetDC(MainWindow.window);
    const HDC back = WaveformView.backBuffer;

    BitBlt(back, 0, 0, WaveformView.width, WaveformView.height, WaveformView.skinSurface, 0, 0, SRCCOPY);

    const unsigned dpi = MainWindow.dpi;
    const int penWidth = tracePenWidth(dpi);
    const ScreenPoint axisStart = scaledPoint(AxisStart, dpi);
    MoveToEx(back, axisStart.x, axisStart.y, nullptr);
    drawLineInOwnPen(back, penColour(AxisColour), penWidth, scaledPoint(AxisEnd, dpi));

    planTrace(SampleBuffer, &FrameTrace);
    scaleTrace(&FrameTrace, dpi);
    MoveToEx(back, FrameTrace.start.x, FrameTrace.start.y, nullptr);
    for (int i = 0; i < TraceSegmentCount; ++i) {
        drawLineInOwnPen(back, penColour(FrameTrace.colours[i]), penWidth, FrameTrace.ends[i]);
    }

    BitBlt(windowSurface, 0, 0, WaveformView.width, WaveformView.height, back, 0, 0, SRCCOPY);
    ReleaseDC(MainWindow.window, windowSurface);
}
