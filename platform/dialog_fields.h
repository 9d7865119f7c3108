// The text of a window's controls, addressed by control id. All status output goes through it.
#pragma once

#include <string>
#include <string_view>

namespace zundial::platform {

class DialogFields {
public:
    virtual ~DialogFields() = default;
    // Window thread. Unknown ids are ignored (and read as empty).
    virtual void setItemText(int id, std::u16string_view text) = 0;
    virtual std::u16string itemText(int id) const = 0;
};

}  // namespace zundial::platform
