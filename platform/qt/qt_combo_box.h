// The dial box's list and edit field over a QComboBox.
#pragma once

#include <QComboBox>
#include <QPointer>

#include "platform/combo_box.h"

namespace zundial::platform {

// Holds the combo box without owning it. Every call stays a no-op, or returns empty, once Qt has
// deleted the widget.
class QtComboBox final : public ComboBoxControl {
public:
    explicit QtComboBox(QComboBox* box) : box_(box) {}

    std::u16string text() const override;
    void setText(std::u16string_view text) override;
    int count() const override;
    std::u16string item(int index) const override;
    void insertItem(int index, std::u16string_view text) override;
    void deleteItem(int index) override;
    void setTopIndex(int index) override;
    bool editSelection(int& start, int& end) const override;
    void setEditSelection(int start, int end) override;

private:
    // QPointer reads null after the widget is destroyed, which is what every method tests.
    QPointer<QComboBox> box_;
};

}  // namespace zundial::platform
