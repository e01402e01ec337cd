// WaveformView: paints the whole window, skin, axis and the shimmering trace.
#pragma once

// Creates the surfaces and loads the skin; once, after the window is shown.
bool initDisplay();

// Paints one complete frame to the main window (nothing before initDisplay).
void renderFrame();
