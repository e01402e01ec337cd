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

#endif
