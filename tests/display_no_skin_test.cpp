// The display in a program that carries no skin among its resources:
// initDisplay says so, and frames are still drawn without harm.
#include <gtest/gtest.h>

#include <windows.h>

#include "shell/main_window.h"
#include "shell/waveform_view.h"
#include "tests/display_test_window.h"
#include "tests/scripted_random.h"

namespace {
int zeroScript(long) { return 0; }
}  // namespace

TEST(InitDisplayWithoutSkin, ReportsTheMissingSkinAndStillDraws) {
    ASSERT_TRUE(openTestWindow(L"Zinnetar display without skin", false));
    EXPECT_FALSE(initDisplay()) << "the skin could not be loaded, yet initDisplay reported success";
    EXPECT_EQ(WaveformView.skinBitmap, nullptr);
    EXPECT_TRUE(WaveformView.ready);
    EXPECT_NE(WaveformView.backBitmap, nullptr) << "the surfaces that can be made are made all the same";

    // A frame over a missing skin still draws the axis in its colour.
    scriptDraws(zeroScript);
    renderFrame();
    const HDC window = GetDC(MainWindow.window);
    EXPECT_EQ(GetPixel(window, 270, 135), RGB(0, 78, 15));
    ReleaseDC(MainWindow.window, window);
    pumpTestWindow();
}
