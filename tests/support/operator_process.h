// The local operator (zundial-operator) as a child process of a test: started with a scenario,
// its JSON log lines collected as they come. A test that cannot start it fails.
#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zundial::test {

class OperatorProcess {
public:
    explicit OperatorProcess(const QStringList& arguments);
    ~OperatorProcess();

    // Empty when it runs and listens on every entry; otherwise why not.
    const QString& failure() const { return failure_; }

    // Every log line so far.
    const std::vector<QJsonObject>& lines();
    std::vector<QJsonObject> events(const QString& event);
    // The first line (from `from` on) that matches, waiting for it up to timeoutMs.
    std::optional<QJsonObject> waitFor(const std::function<bool(const QJsonObject&)>& match,
                                       int timeoutMs = 5000);
    std::optional<QJsonObject> waitForEvent(const QString& event, int timeoutMs = 5000);
    // Every log line so far, one per line, for the message of a failing check.
    std::string dump();

private:
    void collect();

    QProcess process_;
    QByteArray pending_;
    std::vector<QJsonObject> lines_;
    QString failure_;
};

}  // namespace zundial::test
