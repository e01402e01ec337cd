// KeyAction: what a key pressed on the window does, apart from the window:
// the faces' keys, Back and the copy, with Control or without, pressed or
// repeating while held.
#pragma once

enum KeyAction {
    ActionNone,   // none of the program's keys, or not with this Control or repeat
    ActionNext,   // N: Next!
    ActionPlay,   // Space or Enter: Play
    ActionSave,   // Ctrl+S: save...
    ActionClose,  // Esc: the close mark
    ActionBack,   // Backspace: the sound before
    ActionCopy,   // Ctrl+C: the sound onto the clipboard
};

// The system's virtual-key codes of the program's keys that are not
// letters; a letter's code is its capital's ('N', 'S', 'C').
constexpr unsigned KeyBackspace = 0x08;
constexpr unsigned KeyEnter = 0x0D;
constexpr unsigned KeyEscape = 0x1B;
constexpr unsigned KeySpace = 0x20;

// What virtual key `key` does, with Control down or not, as a press
// (repeat false) or as a held key's repeat; ActionNone for any other key.
KeyAction keyAction(unsigned key, bool control, bool repeat);
