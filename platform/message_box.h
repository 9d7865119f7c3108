// A modal message box with one OK button, owned by the main window. Returns when it is closed;
// socket events and timers are still handled meanwhile.
#pragma once

#include <string_view>

namespace zundial::platform {

class MessageBox {
public:
    virtual ~MessageBox() = default;
    // Shown as plain text, whatever it holds.
    virtual void showMessage(std::u16string_view text) = 0;
    // The same with the warning icon: a limit the user's input has passed.
    virtual void showWarning(std::u16string_view text) = 0;
};

}  // namespace zundial::platform
