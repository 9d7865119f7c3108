#include "platform/qt/qt_message_box.h"

#include <QMessageBox>

namespace zundial::platform {

void QtMessageBox::showMessage(std::u16string_view text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Zundial"),
                    QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())),
                    QMessageBox::Ok, owner_.data());
    box.exec();
}

}  // namespace zundial::platform
