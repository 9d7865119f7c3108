#include "platform/qt/qt_message_box.h"

#include <QMessageBox>

namespace zundial::platform {

void QtMessageBox::showMessage(std::u16string_view text) {
    show(QMessageBox::NoIcon, text);
}

void QtMessageBox::showWarning(std::u16string_view text) {
    show(QMessageBox::Warning, text);
}

void QtMessageBox::show(int icon, std::u16string_view text) {
    QMessageBox box(static_cast<QMessageBox::Icon>(icon), QStringLiteral("Zundial"),
                    QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())),
                    QMessageBox::Ok, owner_.data());
    // The texts may come from a file or a server: never taken as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace zundial::platform
