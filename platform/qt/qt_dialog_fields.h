// Control texts by id over Qt widgets: labels, line edits and editable combo boxes.
#pragma once

#include <QPointer>
#include <QWidget>
#include <map>

#include "platform/dialog_fields.h"

namespace zundial::platform {

class QtDialogFields final : public DialogFields {
public:
    void bind(int id, QWidget* control) { controls_[id] = control; }
    QWidget* control(int id) const;

    void setItemText(int id, std::u16string_view text) override;
    std::u16string itemText(int id) const override;

private:
    std::map<int, QPointer<QWidget>> controls_;
};

}  // namespace zundial::platform
