// The dial box: an editable drop-down list that paints nothing of its own but an arrow picture
// at its top right corner; its edit field and dropped list are filled with the dial box blue.
#pragma once

#include <QComboBox>

#include "app/pictures.h"

namespace zundial::app {

class CBitComboBox final : public QComboBox {
public:
    explicit CBitComboBox(QWidget* parent = nullptr);

    // The arrow picture; none paints nothing.
    void setArrowPicture(const Picture& picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Picture arrowPicture_{0, nullptr};
};

}  // namespace zundial::app
