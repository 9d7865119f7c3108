// An editable drop-down list for tests.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/combo_box.h"

namespace zundial::platform {

// Holds all state in public fields that tests set and read directly.
class FakeComboBox final : public ComboBoxControl {
public:
    std::u16string text() const override { return editText; }
    // Writing the text collapses the edit selection to (0, 0).
    void setText(std::u16string_view text) override {
        editText = std::u16string(text);
        selectionStart = selectionEnd = 0;
    }
    int count() const override { return static_cast<int>(items.size()); }
    std::u16string item(int index) const override {
        return index >= 0 && index < count() ? items[static_cast<std::size_t>(index)]
                                             : std::u16string();
    }
    void insertItem(int index, std::u16string_view text) override {
        // An index below zero inserts at the front and one past the end appends, so a test never
        // throws here.
        items.insert(items.begin() + std::clamp(index, 0, count()), std::u16string(text));
    }
    void deleteItem(int index) override {
        // An index outside the list deletes nothing.
        if (index >= 0 && index < count()) {
            items.erase(items.begin() + index);
        }
    }
    // Only records the index; nothing scrolls.
    void setTopIndex(int index) override { topIndex = index; }
    bool editSelection(int& start, int& end) const override {
        start = selectionStart;
        end = selectionEnd;
        // With selectionReadable false, start and end are still filled but the caller is told the
        // read failed.
        return selectionReadable;
    }
    void setEditSelection(int start, int end) override {
        selectionStart = start;
        selectionEnd = end;
    }

    std::u16string editText;
    std::vector<std::u16string> items;
    int topIndex = 0;
    int selectionStart = 0;
    int selectionEnd = 0;
    bool selectionReadable = true;
};

}  // namespace zundial::platform
