// The call's screen on the main window's fields: the status line, the call time, the rate and
// the charge, each a control of the window's template. Window thread.
#pragma once

#include "call/call_screen.h"
#include "platform/dialog_fields.h"

namespace zundial::app {

class CallScreenFields final : public call::CallScreen {
public:
    explicit CallScreenFields(platform::DialogFields& fields) : fields_(fields) {}

    void showStatus(std::u16string_view text) override;
    void showCallTime(std::u16string_view text) override;
    void showRate(std::u16string_view text) override;
    void showCharge(std::u16string_view text) override;

private:
    platform::DialogFields& fields_;
};

}  // namespace zundial::app
