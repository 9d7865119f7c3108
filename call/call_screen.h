// What a call shows on the phone's screen: its status line, its call time, its rate and its
// charge. The window puts each where it belongs; the call's logic only says what to show.
// Window thread.
#pragma once

#include <string_view>

namespace zundial::call {

class CallScreen {
public:
    virtual void showStatus(std::u16string_view text) = 0;
    virtual void showCallTime(std::u16string_view text) = 0;
    virtual void showRate(std::u16string_view text) = 0;
    virtual void showCharge(std::u16string_view text) = 0;

protected:
    ~CallScreen() = default;
};

}  // namespace zundial::call
