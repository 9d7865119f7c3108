// The desktop's "open" of a web or mail address: the browser or mail program it names starts.
// Failures are silent.
#pragma once

#include <string_view>

namespace zundial::platform {

class Shell {
public:
    virtual ~Shell() = default;
    virtual void open(std::u16string_view target) = 0;
};

}  // namespace zundial::platform
