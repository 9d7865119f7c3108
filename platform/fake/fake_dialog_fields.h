// Control texts for tests, with the history of every write.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialog_fields.h"
#include "platform/message_box.h"

namespace zundial::platform {

class FakeDialogFields final : public DialogFields {
public:
    void setItemText(int id, std::u16string_view text) override {
        // texts keeps only the last text of each id, while writes keeps every write, repeats
        // included.
        texts[id] = std::u16string(text);
        writes.emplace_back(id, std::u16string(text));
    }
    std::u16string itemText(int id) const override {
        auto it = texts.find(id);
        return it == texts.end() ? std::u16string() : it->second;
    }
    bool isButtonChecked(int id) const override {
        // An id never checked reads as unticked, as the interface requires.
        auto it = checked.find(id);
        return it != checked.end() && it->second;
    }
    // Any id can be checked, whether or not a text was ever written to it.
    void checkButton(int id, bool state) override { checked[id] = state; }

    // The texts written to one field, in order.
    std::vector<std::u16string> history(int id) const {
        // Walks writes in order, so a field written "a" then "b" gives {"a", "b"}.
        std::vector<std::u16string> out;
        for (const auto& [field, text] : writes) {
            if (field == id) {
                out.push_back(text);
            }
        }
        return out;
    }

    std::map<int, std::u16string> texts;
    std::map<int, bool> checked;
    std::vector<std::pair<int, std::u16string>> writes;
};

class FakeMessageBox final : public MessageBox {
public:
    // A plain message goes into shown only.
    void showMessage(std::u16string_view text) override { shown.emplace_back(text); }
    void showWarning(std::u16string_view text) override {
        // A warning goes into both lists, so shown keeps the order of messages and warnings
        // together.
        shown.emplace_back(text);
        warnings.emplace_back(text);
    }
    // Every box shown, and those of them that were warnings.
    std::vector<std::u16string> shown;
    std::vector<std::u16string> warnings;
};

}  // namespace zundial::platform
