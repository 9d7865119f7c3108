// The keypad's editing of the dial box: a key appends its character at the end, CLR erases the
// character before the caret. Window thread.
#pragma once

#include <string>

#include "call/call_control.h"
#include "platform/combo_box.h"
#include "platform/dialog_fields.h"
#include "platform/message_box.h"

namespace zundial::app {

class DialBoxEditor {
public:
    static constexpr std::size_t dialTextLimit = 100;
    static constexpr std::size_t durationTextLimit = 10;

    DialBoxEditor(platform::ComboBoxControl& dialBox, platform::DialogFields& fields,
                  platform::MessageBox& messageBox, call::CallControl& calls);

    // A keypad key: the character goes at the end, wherever the caret is, and to the server as
    // a digit when the call allows digits.
    void appendKey(char16_t key);
    // The CLR key.
    void eraseKey();
    // Reads the dial box and call time texts back, checking their limits; false (after a
    // warning) at the first text over its limit.
    bool updateData();

    std::u16string dialText;
    std::u16string durationText;

private:
    void showText(int caret);

    platform::ComboBoxControl& dialBox_;
    platform::DialogFields& fields_;
    platform::MessageBox& messageBox_;
    call::CallControl& calls_;
};

// "Please enter no more than <limit> characters."
std::u16string tooLongWarning(std::size_t limit);

}  // namespace zundial::app
