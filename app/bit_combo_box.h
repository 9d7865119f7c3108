// The dial box: an editable drop-down list that paints nothing of its own but an arrow picture
// at its top right corner; its edit field and dropped list are filled with the dial box blue.
#pragma once

#include <QComboBox>

namespace zundial::app {

class CBitComboBox final : public QComboBox {
public:
    explicit CBitComboBox(QWidget* parent = nullptr);

    // The resource number of the arrow picture; 0 paints nothing.
    void setArrowPicture(int resource);
    int arrowPicture() const { return arrowPicture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int arrowPicture_ = 0;
};

}  // namespace zundial::app
