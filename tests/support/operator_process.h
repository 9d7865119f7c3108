// The local operator (zundial-operator) as a child process of a test: started with a scenario,
// its JSON log lines collected as they come. A test that cannot start it fails.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zundial::test {

class OperatorProcess {
public:
    explicit OperatorProcess(const QStringList& arguments);
    ~OperatorProcess();
    OperatorProcess(const OperatorProcess&) = delete;
    OperatorProcess& operator=(const OperatorProcess&) = delete;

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

    // From now on the log's bytes are kept as they come, in room taken here, and parsed only
    // when a test asks for lines: a test that measures the heap then sees the phone's growth,
    // not that of its own records of the operator's log.
    void holdLinesUnparsed(qsizetype roomBytes);
    // How many of the log's bytes are held, and whether they outgrew the room.
    qsizetype heldBytes() const { return pending_.size(); }
    bool heldOutgrewRoom() const { return pending_.capacity() > heldRoom_; }

private:
    bool start(const QStringList& arguments);
    // Drains the pipe; parses what it holds unless lines are held unparsed.
    void collect();
    void readOutput();
    void parsePending();
    // Whether the child still runs; once it has ended, reaps it and keeps its exit status.
    bool running();
    // Waits (bounded) for the child to end; true when it has.
    bool waitExit(int timeoutMs);

    pid_t pid_ = -1;
    int exitStatus_ = -1;
    int output_ = -1;  // the read end of the child's standard output, non-blocking
    // Drains that pipe whenever the event loop runs, as the operator must never block on a full
    // pipe while a test is busy with the phone.
    std::unique_ptr<QSocketNotifier> outputNotifier_;
    QByteArray pending_;
    bool holdUnparsed_ = false;
    qsizetype heldRoom_ = 0;
    std::vector<QJsonObject> lines_;
    QString failure_;
};

}  // namespace zundial::test
