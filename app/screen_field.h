// A text field on the phone's screen (the status line, the rate, the charge, the call time) as
// assistive technology sees it: static text whose words a screen reader can read through Qt's
// text interface, and whose changes it is told of as text updates.
#pragma once

#include <QLabel>
#include <QString>

namespace zundial::app {

class ScreenField final : public QLabel {
    Q_OBJECT
public:
    explicit ScreenField(QWidget* parent);

    // Tells assistive technology that the text it last told of has been replaced by the one the
    // field shows now; nothing when they are the same. Call after each change of the text.
    // Window thread.
    void tellTextChanged();

private:
    QString told_;
};

}  // namespace zundial::app
