// The keys the main window takes before the focused control sees them.
#pragma once

#include <Qt>

namespace zundial::app {

enum class KeyAction {
    None,    // passed on to the focused control
    Enter,   // place or release a call; consumed
    Escape,  // minimise the window; consumed
};

KeyAction translateKey(int key, Qt::KeyboardModifiers modifiers);

}  // namespace zundial::app
