#include "app/key_table.h"

namespace zundial::app {

KeyAction translateKey(int key, Qt::KeyboardModifiers /*modifiers*/) {
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:  // the numeric keypad's Enter is the same key
            return KeyAction::Enter;
        case Qt::Key_Escape:
            return KeyAction::Escape;
        default:
            return KeyAction::None;
    }
}

}  // namespace zundial::app
