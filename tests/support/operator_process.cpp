#include "tests/support/operator_process.h"

#include <sys/prctl.h>
#include <QJsonDocument>
#include <csignal>

#include "tests/support/wait.h"

namespace zundial::test {

OperatorProcess::OperatorProcess(const QStringList& arguments) {
    process_.setProgram(QStringLiteral(ZUNDIAL_OPERATOR_PATH));
    process_.setArguments(arguments);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The operator goes with the test, even when the test dies.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process_.start();
    if (!process_.waitForStarted(5000)) {
        failure_ = QStringLiteral("the operator did not start: ") + process_.errorString();
        return;
    }
    if (!waitForEvent(QStringLiteral("listening"))) {
        failure_ = process_.state() == QProcess::NotRunning
                       ? QStringLiteral(
                             "the operator exited (is this test outside its network "
                             "namespace?), status %1")
                             .arg(process_.exitCode())
                       : QStringLiteral("the operator did not report listening");
    }
}

OperatorProcess::~OperatorProcess() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
}

void OperatorProcess::collect() {
    pending_ += process_.readAllStandardOutput();
    for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
        QByteArray line = pending_.left(end);
        pending_.remove(0, end + 1);
        QJsonDocument document = QJsonDocument::fromJson(line);
        if (document.isObject()) {
            lines_.push_back(document.object());
        }
    }
}

const std::vector<QJsonObject>& OperatorProcess::lines() {
    collect();
    return lines_;
}

std::string OperatorProcess::dump() {
    std::string text;
    for (const QJsonObject& line : lines()) {
        text += '\n' + QJsonDocument(line).toJson(QJsonDocument::Compact).toStdString();
    }
    return text;
}

std::vector<QJsonObject> OperatorProcess::events(const QString& event) {
    std::vector<QJsonObject> out;
    for (const QJsonObject& line : lines()) {
        if (line.value(QStringLiteral("event")).toString() == event) {
            out.push_back(line);
        }
    }
    return out;
}

std::optional<QJsonObject> OperatorProcess::waitFor(
    const std::function<bool(const QJsonObject&)>& match, int timeoutMs) {
    std::optional<QJsonObject> found;
    waitUntil(
        [&] {
            process_.waitForReadyRead(0);
            for (const QJsonObject& line : lines()) {
                if (match(line)) {
                    found = line;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

std::optional<QJsonObject> OperatorProcess::waitForEvent(const QString& event, int timeoutMs) {
    return waitFor(
        [&](const QJsonObject& line) {
            return line.value(QStringLiteral("event")).toString() == event;
        },
        timeoutMs);
}

}  // namespace zundial::test
