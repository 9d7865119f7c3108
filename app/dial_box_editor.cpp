#include "app/dial_box_editor.h"

#include "app/resource_ids.h"

namespace zundial::app {

DialBoxEditor::DialBoxEditor(platform::ComboBoxControl& dialBox, platform::DialogFields& fields,
                             platform::MessageBox& messageBox, call::CallControl& calls)
    : dialBox_(dialBox), fields_(fields), messageBox_(messageBox), calls_(calls) {}

std::u16string tooLongWarning(std::size_t limit) {
    std::string number = std::to_string(limit);
    return u"Please enter no more than " + std::u16string(number.begin(), number.end()) +
           u" characters.";
}

void DialBoxEditor::appendKey(char16_t key) {
    dialText = dialBox_.text();
    dialText.push_back(key);
    showText(static_cast<int>(dialText.size()));
    calls_.sendDigit(key);
}

void DialBoxEditor::eraseKey() {
    updateData();  // reads dialText; a text over its limit is reported, the erase goes on
    int start = 0;
    int end = 0;
    const int length = static_cast<int>(dialText.size());
    int caret;
    if (dialBox_.editSelection(start, end) && start != 0 && start < length) {
        // The character before the caret or the selection's start; a selection is not
        // deleted as a whole.
        dialText.erase(static_cast<std::size_t>(start - 1), 1);
        caret = start - 1;
    } else {
        // Caret at the start or the end, or no selection to be had: the last character goes.
        if (!dialText.empty()) {
            dialText.pop_back();
        }
        caret = static_cast<int>(dialText.size());
    }
    showText(caret);
}

bool DialBoxEditor::updateData() {
    dialText = dialBox_.text();
    if (dialText.size() > dialTextLimit) {
        messageBox_.showWarning(tooLongWarning(dialTextLimit));
        return false;
    }
    durationText = fields_.itemText(ids::CallTimeField);
    if (durationText.size() > durationTextLimit) {
        messageBox_.showWarning(tooLongWarning(durationTextLimit));
        return false;
    }
    return true;
}

void DialBoxEditor::showText(int caret) {
    dialBox_.setText(u"");
    dialBox_.setText(dialText);
    dialBox_.setEditSelection(caret, caret);
}

}  // namespace zundial::app
