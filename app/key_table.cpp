#include "app/key_table.h"

namespace zundial::app {
namespace {

// X11 key codes of the main keyboard's digit row, "1" to "9" then "0".
constexpr quint32 firstDigitRowCode = 10;
constexpr quint32 lastDigitRowCode = 19;

}  // namespace

TranslatedKey translateKey(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {  // the keypad's Enter is the same key
        return {KeyAction::Enter};
    }
    if (key == Qt::Key_Escape) {
        return {KeyAction::Escape};
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {  // main keyboard and numeric keypad
        return {KeyAction::Digit, static_cast<char16_t>(u'0' + (key - Qt::Key_0))};
    }
    if (key == Qt::Key_Asterisk && (modifiers & Qt::KeypadModifier)) {
        return {KeyAction::Digit, u'*'};
    }
    if (!(modifiers & Qt::KeypadModifier) && scanCode >= firstDigitRowCode &&
        scanCode <= lastDigitRowCode) {
        // A digit key with shift: "!" on "1" is still the digit 1.
        quint32 index = scanCode - firstDigitRowCode;  // 0 for "1" ... 9 for "0"
        return {KeyAction::Digit, static_cast<char16_t>(index == 9 ? u'0' : u'1' + index)};
    }
    return {};
}

}  // namespace zundial::app
