// What a key's action is called in the key tests' messages.
#pragma once
#include "shell/key_action.h"

inline const char* actionName(KeyAction action) {
    switch (action) {
    case ActionNone: return "nothing";
    case ActionNext: return "Next!";
    case ActionPlay: return "Play";
    case ActionSave: return "save...";
    case ActionClose: return "close";
    case ActionBack: return "Back";
    case ActionCopy: return "copy";
    }
    return "?";
}
