// An editable drop-down list (the dial box): its edit text, its list items and the edit
// selection, as the phone's logic uses them.
#pragma once

#include <string>
#include <string_view>

namespace zundial::platform {

class ComboBoxControl {
public:
    virtual ~ComboBoxControl() = default;
    // Window thread, all of them.
    virtual std::u16string text() const = 0;
    virtual void setText(std::u16string_view text) = 0;
    virtual int count() const = 0;
    // Empty for an index outside the list.
    virtual std::u16string item(int index) const = 0;
    virtual void insertItem(int index, std::u16string_view text) = 0;
    virtual void deleteItem(int index) = 0;
    // Scrolls the list so that the item at `index` is its first visible one.
    virtual void setTopIndex(int index) = 0;
    // The edit field's selection (start, end); false when it cannot be read.
    virtual bool editSelection(int& start, int& end) const = 0;
    virtual void setEditSelection(int start, int end) = 0;
};

}  // namespace zundial::platform
