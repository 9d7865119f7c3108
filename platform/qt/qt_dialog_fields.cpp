/*
 * Looks up widgets bound to integer ids and reads or writes their text. It tries the supported
 * types in turn: label, line edit, editable combo box. An unknown id, a widget deleted since it
 * was bound, or any other widget type makes writes change nothing and reads return an empty
 * string.
 */
#include "platform/qt/qt_dialog_fields.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace zundial::platform {

QWidget* QtDialogFields::control(int id) const {
    auto it = controls_.find(id);
    // data() is null for a widget destroyed since bind, so callers treat it like an unbound id.
    return it == controls_.end() ? nullptr : it->second.data();
}

void QtDialogFields::setItemText(int id, std::u16string_view text) {
    QWidget* widget = control(id);
    QString value = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        // Field texts come from the server and from files: a "<b>" or an "<img>" in them is
        // shown as it is, never rendered (nor loaded).
        label->setTextFormat(Qt::PlainText);
        label->setText(value);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(value);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        combo->setEditText(value);
    }
    // The listener hears every write, even one no control could show.
    if (listener_) {
        listener_(id, value);
    }
}

std::u16string QtDialogFields::itemText(int id) const {
    QWidget* widget = control(id);
    QString value;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        value = label->text();
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        value = edit->text();
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        value = combo->currentText();
    }
    return value.toStdU16String();
}

bool QtDialogFields::isButtonChecked(int id) const {
    // qobject_cast of null gives null, so an unbound id or non-button reads as unchecked.
    auto* button = qobject_cast<QAbstractButton*>(control(id));
    return button != nullptr && button->isChecked();
}

void QtDialogFields::checkButton(int id, bool checked) {
    if (auto* button = qobject_cast<QAbstractButton*>(control(id))) {
        button->setChecked(checked);
    }
}

}  // namespace zundial::platform
