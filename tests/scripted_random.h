// A RandomSource for tests: each draw is whatever the test's script says.
// Linked in place of the program's generator.
#pragma once

// The draw with the given index (0 for the first draw after scripting), 0..32767.
using DrawScript = int (*)(long index);

// Following draws come from script(0), script(1), ...; the count restarts at 0.
void scriptDraws(DrawScript script);

// Draws taken since the last scriptDraws.
long drawsTaken();
