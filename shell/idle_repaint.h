// The main loop's idle repaint: the trace shimmers by being redrawn, in new
// colours, about every 50 ms while nothing else is going on. The ticks are
// timeGetTime's, which moves in milliseconds (GetTickCount moves in the
// system's 15.6 ms tick, so "more than 50" would first come at 62.5 ms).
#pragma once
#include <cstdint>

constexpr uint32_t IdleRepaintInterval = 50;  // ms that must be exceeded between idle repaints

// True when more than IdleRepaintInterval ms lie between lastTick and now,
// both millisecond tick counts; the difference is taken modulo 2^32, so the
// counter's wrap after 49.7 days changes nothing.
bool idleRepaintDue(uint32_t now, uint32_t lastTick);

// Milliseconds from now until the repaint is due (0 when it is), in the same
// modulo-2^32 arithmetic: how long the main loop may wait for messages.
uint32_t idleRepaintWaitMs(uint32_t now, uint32_t lastTick);
