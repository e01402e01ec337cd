// The main loop's idle repaint: the trace shimmers by being redrawn, in new
// colours, about every 50 ms while nothing else is going on.
#pragma once
#include <cstdint>

constexpr uint32_t IdleRepaintInterval = 50;  // ms that must be exceeded between idle repaints

// True when more than IdleRepaintInterval ms lie between lastTick and now,
// both millisecond tick counts; the difference is taken modulo 2^32, so the
// counter's wrap after 49.7 days changes nothing.
bool idleRepaintDue(uint32_t now, uint32_t lastTick);
