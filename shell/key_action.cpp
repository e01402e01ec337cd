#include "shell/key_action.h"

namespace {

enum ControlRule {
    WithoutControl,  // the key acts only without Control
    WithControl,     // only with it
    EitherWay,       // with it or without
};

struct KeyRule {
    unsigned key;
    KeyAction action;
    ControlRule control;
    bool repeats;  // a held key's repeats act again
};

// A held key repeats only Play and the copy, which do the same again
// harmlessly; the others act once per press.
constexpr KeyRule KeyRules[] = {
    {'N', ActionNext, WithoutControl, false},
    {KeySpace, ActionPlay, WithoutControl, true},
    {KeyEnter, ActionPlay, WithoutControl, true},
    {'S', ActionSave, WithControl, false},
    {'C', ActionCopy, WithControl, true},
    {KeyBackspace, ActionBack, EitherWay, false},
    {KeyEscape, ActionClose, EitherWay, false},
};

bool controlFits(ControlRule rule, bool control) {
    return rule == EitherWay || control == (rule == WithControl);
}

}  // namespace

KeyAction keyAction(unsigned key, bool control, bool repeat) {
    for (const KeyRule& rule : KeyRules) {
        if (rule.key != key) continue;
        if (!controlFits(rule.control, control) || (repeat && !rule.repeats)) return ActionNone;
        return rule.action;
    }
    return ActionNone;
}
