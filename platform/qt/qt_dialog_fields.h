// Control texts by id over Qt widgets: labels, line edits and editable combo boxes.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>

#include "platform/dialog_fields.h"

namespace zundial::platform {

class QtDialogFields final : public DialogFields {
public:
    void bind(int id, QWidget* control) { controls_[id] = control; }
    // Told of every text written, after the control shows it.
    void setListener(std::function<void(int id, const QString& text)> listener) {
        listener_ = std::move(listener);
    }
    QWidget* control(int id) const;

    void setItemText(int id, std::u16string_view text) override;
    std::u16string itemText(int id) const override;
    bool isButtonChecked(int id) const override;
    void checkButton(int id, bool checked) override;

private:
    std::map<int, QPointer<QWidget>> controls_;
    std::function<void(int, const QString&)> listener_;
};

}  // namespace zundial::platform
