/*
 * Hands the target to the desktop's default handler, parsed leniently as a URL; openUrl's result
 * is not checked.
 */
#include "platform/qt/qt_shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace zundial::platform {

void QtShell::open(std::u16string_view target) {
    QString text = QString::fromUtf16(target.data(), static_cast<qsizetype>(target.size()));
    QDesktopServices::openUrl(QUrl(text, QUrl::TolerantMode));
}

}  // namespace zundial::platform
