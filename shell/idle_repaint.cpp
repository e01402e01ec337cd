#include "shell/idle_repaint.h"

bool idleRepaintDue(uint32_t now, uint32_t lastTick) {
    const uint32_t elapsed = now - lastTick;
    return elapsed > IdleRepaintInterval;
}

uint32_t idleRepaintWaitMs(uint32_t now, uint32_t lastTick) {
    return idleRepaintDue(now, lastTick) ? 0 : IdleRepaintInterval + 1 - (now - lastTick);
}
