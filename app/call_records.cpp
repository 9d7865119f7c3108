/*
 * Builds the operator's call-record page address for an account, percent-encoding the account's
 * UTF-8 bytes before they go into the query.
 */
#include "app/call_records.h"

#include <QByteArray>
#include <QString>

#include "settings/operator_addresses.h"

namespace zundial::app {

std::u16string callRecordsAddress(std::u16string_view account) {
    // Example: the account u"a b" becomes "a%20b" in the query.
    QByteArray user = QString::fromUtf16(account.data(), static_cast<qsizetype>(account.size()))
                          .toUtf8()
                          .toPercentEncoding();
    QString address =
        QStringLiteral("http://%1/CDRs.aspx?user=%2")
            .arg(QString::fromUtf8(settings::callRecordsHost), QString::fromLatin1(user));
    return address.toStdU16String();
}

}  // namespace zundial::app
