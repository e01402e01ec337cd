/*
 * Draws call the current script with a running index; until scriptDraws sets one, each draw is 0.
 */
#include "tests/scripted_random.h"

#include <cstdint>

#include "engine/random_source.h"

namespace {
int zeroScript(long) { return 0; }

struct ScriptedRandomState {
    DrawScript script;
    long taken;
};
ScriptedRandomState ScriptedRandom = {zeroScript, 0};
}  // namespace

void scriptDraws(DrawScript script) {
    ScriptedRandom.script = script;
    ScriptedRandom.taken = 0;
}

long drawsTaken() { return ScriptedRandom.taken; }

// Seeding leaves the script and count untouched.
void seedRandom(uint32_t) {}

// The count rises before the script runs: during draw 0, drawsTaken gives 1.
int drawRandom() { return ScriptedRandom.script(ScriptedRandom.taken++); }
