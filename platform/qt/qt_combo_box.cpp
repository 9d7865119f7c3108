/*
 * Adapts a QComboBox to ComboBoxControl. Each method first checks the QPointer, so once the widget
 * is destroyed, reads return empty text or zero and writes do nothing. Inserting and removing
 * items save the edit text and restore it afterwards. The edit field's selection is exchanged as a
 * start/end pair, converted to and from Qt's start/length form.
 */
#include "platform/qt/qt_combo_box.h"

#include <QAbstractItemView>
#include <QLineEdit>

namespace zundial::platform {
namespace {

QString toQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::u16string QtComboBox::text() const {
    return box_ ? box_->currentText().toStdU16String() : std::u16string();
}

void QtComboBox::setText(std::u16string_view text) {
    if (box_) {
        box_->setEditText(toQString(text));
    }
}

int QtComboBox::count() const {
    return box_ ? box_->count() : 0;
}

std::u16string QtComboBox::item(int index) const {
    return box_ ? box_->itemText(index).toStdU16String() : std::u16string();
}

void QtComboBox::insertItem(int index, std::u16string_view text) {
    if (box_) {
        // Inserting must not replace what the edit field shows.
        QString edit = box_->currentText();
        box_->insertItem(index, toQString(text));
        box_->setEditText(edit);
    }
}

// Removing the current item can change the current text, so the saved text is put back afterwards.
void QtComboBox::deleteItem(int index) {
    if (box_) {
        QString edit = box_->currentText();
        box_->removeItem(index);
        box_->setEditText(edit);
    }
}

// An index outside the list is ignored rather than passed to the model.
void QtComboBox::setTopIndex(int index) {
    if (box_ && index >= 0 && index < box_->count()) {
        box_->view()->scrollTo(box_->model()->index(index, 0), QAbstractItemView::PositionAtTop);
    }
}

bool QtComboBox::editSelection(int& start, int& end) const {
    QLineEdit* edit = box_ ? box_->lineEdit() : nullptr;
    if (edit == nullptr) {
        return false;
    }
    // With no selection, both ends are the cursor position, so an empty selection reads as start
    // == end.
    if (edit->hasSelectedText()) {
        start = edit->selectionStart();
        end = edit->selectionEnd();
    } else {
        start = end = edit->cursorPosition();
    }
    return true;
}

void QtComboBox::setEditSelection(int start, int end) {
    if (QLineEdit* edit = box_ ? box_->lineEdit() : nullptr) {
        // Qt takes a length, so for start 3 and end 7 this selects 4 characters. When start ==
        // end, the cursor is also placed at start.
        edit->setSelection(start, end - start);
        if (start == end) {
            edit->setCursorPosition(start);
        }
    }
}

}  // namespace zundial::platform
