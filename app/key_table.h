// The keys the main window takes before the focused control sees them.
#pragma once

#include <Qt>

namespace zundial::app {

enum class KeyAction {
    None,    // passed on to the focused control
    Enter,   // place or release a call; consumed
    Escape,  // minimise the window; consumed
    Digit,   // a touch-tone digit for the call; then passed on to the focused control
};

struct TranslatedKey {
    KeyAction action = KeyAction::None;
    char16_t digit = 0;
};

// `scanCode` is the key's native scan code (X11 key code), which tells the digit keys of the
// main keyboard apart whatever the shift state: a shifted digit key still gives its digit.
TranslatedKey translateKey(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode);

}  // namespace zundial::app
