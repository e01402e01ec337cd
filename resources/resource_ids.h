// Numbers of the program's resources, shared by the resource scripts, the
// code that loads them and the tests. Plain #defines: the resource compiler
// reads nothing else.
#ifndef ZINNETAR_RESOURCE_IDS_H
#define ZINNETAR_RESOURCE_IDS_H

// The program icon: the lowest-numbered icon group, the one Explorer,
// shortcuts and the taskbar show for the file.
#define PROGRAM_ICON_RESOURCE 1
// The skin: the whole look of the television set, a 400 x 273 bitmap.
#define SKIN_BITMAP_RESOURCE 101
// The skin for 200 % displays (192 DPI): 800 x 546, a PNG kept as raw data.
#define SKIN_200_RESOURCE 102
// The skin for 300 % displays (288 DPI): 1200 x 819, a PNG kept as raw data.
#define SKIN_300_RESOURCE 103

#endif
