// A modal message box with one OK button, owned by the main window. Returns when it is closed;
// socket events and timers are still handled meanwhile.
#pragma once

#include <string_view>

namespace zundial::platform {

class MessageBox {
public:
    virtual ~MessageBox() = default;
    virtual void showMessage(std::u16string_view text) = 0;
};

}  // namespace zundial::platform
