// SkinResample: a skin drawn at another size, for the screens whose scale
// lies between (or above) the skins the program carries.
#pragma once
#include "shell/skin_image.h"

// Target pixels across, for a table of how each column takes from the
// source (2048 of 20 bytes); 500 % of the model is 2000 pixels wide.
constexpr int ResampleWidestTarget = 2048;

// Draws source onto target's own width and height, each axis on its own.
// The same size is an exact copy. Smaller: each target pixel is the
// coverage-weighted mean of the source pixels under it, the ones at its
// edges by the fraction it covers (area average), so a sharp edge blurs
// over no more than the one pixel it falls in. Larger (only above the
// largest skin): bilinear between pixel centres, the border pixels held.
// Every channel is rounded to nearest. False, and nothing drawn, when
// either image has no pixels or the target is wider than ResampleWidestTarget.
bool resampleSkin(const SkinImage& source, SkinImage* target);
