// The desktop's URL handler (xdg-open, through Qt).
#pragma once

#include "platform/shell.h"

namespace zundial::platform {

class QtShell final : public Shell {
public:
    void open(std::u16string_view target) override;
};

}  // namespace zundial::platform
