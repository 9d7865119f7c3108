// The controls of a window, addressed by control id: their texts (all status output goes through
// them) and the state of check boxes.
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
    // Check boxes by id; unknown ids read as not ticked.
    virtual bool isButtonChecked(int id) const = 0;
    virtual void checkButton(int id, bool checked) = 0;
};

}  // namespace zundial::platform
