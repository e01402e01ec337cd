#include "shell/waveform_view.h"

#include "engine/sample_generator.h"
#include "shell/main_window.h"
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
void drawLineInOwnPen(HDC surface, COLORREF colour, ScreenPoint to) {
    const HPEN pen = CreatePen(PS_SOLID, 0, colour);
    const HGDIOBJ previous = SelectObject(surface, pen);
    LineTo(surface, to.x, to.y);
    SelectObject(surface, previous);
    DeleteObject(pen);
}

}  // namespace

bool initDisplay() {
    // The window's fixed client size, not its client rectangle: a window
    // first shown minimised has an empty one, and a back buffer of no
    // pixels would stay blank after the window is restored.
    WaveformView.width = MainWindowWidth;
    WaveformView.height = MainWindowHeight;

    const HDC windowSurface = GetDC(MainWindow.window);
    WaveformView.skinSurface = CreateCompatibleDC(windowSurface);
    WaveformView.backBuffer = CreateCompatibleDC(windowSurface);
    WaveformView.backBitmap = CreateCompatibleBitmap(windowSurface, WaveformView.width, WaveformView.height);
    SelectObject(WaveformView.backBuffer, WaveformView.backBitmap);
    WaveformView.skinBitmap = LoadBitmapW(MainWindow.instance, MAKEINTRESOURCEW(SkinResourceId));
    SelectObject(WaveformView.skinSurface, WaveformView.skinBitmap);
    ReleaseDC(MainWindow.window, windowSurface);

    // Frames are drawn whatever could be made (a missing surface only makes
    // them blank); the result says whether everything was.
    WaveformView.ready = true;
    return windowSurface && WaveformView.skinSurface && WaveformView.backBuffer && WaveformView.backBitmap &&
           WaveformView.skinBitmap;
}

void renderFrame() {
    if (!WaveformView.ready) return;
    const HDC windowSurface = GetDC(MainWindow.window);
    const HDC back = WaveformView.backBuffer;

    BitBlt(back, 0, 0, WaveformView.width, WaveformView.height, WaveformView.skinSurface, 0, 0, SRCCOPY);

    MoveToEx(back, AxisStart.x, AxisStart.y, nullptr);
    drawLineInOwnPen(back, penColour(AxisColour), AxisEnd);

    planTrace(SampleBuffer, &FrameTrace);
    MoveToEx(back, FrameTrace.start.x, FrameTrace.start.y, nullptr);
    for (int i = 0; i < TraceSegmentCount; ++i) {
        drawLineInOwnPen(back, penColour(FrameTrace.colours[i]), FrameTrace.ends[i]);
    }

    BitBlt(windowSurface, 0, 0, WaveformView.width, WaveformView.height, back, 0, 0, SRCCOPY);
    ReleaseDC(MainWindow.window, windowSurface);
}
