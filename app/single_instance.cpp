#include "app/single_instance.h"

#include <unistd.h>

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>

namespace zundial::app {

namespace {

const QByteArray raiseRequest = "raise\n";
const QByteArray raiseReply = "raised\n";
// Long enough for a phone that is busy drawing or saving; a phone that takes longer is stuck.
constexpr int answerTimeoutMs = 3000;

}  // namespace

QString SingleInstance::userServerName() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.startsWith(u'/') && QDir(runtime).exists()) {
        return QDir(runtime).filePath(QStringLiteral("zundial.phone"));
    }
    return QDir(QDir::tempPath()).filePath(QStringLiteral("zundial-%1.phone").arg(::getuid()));
}

SingleInstance::SingleInstance(QString serverName) : serverName_(std::move(serverName)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

SingleInstance::Claim SingleInstance::claim() {
    // Two phones started at once take turns here; the lock of a phone that died is stale at once
    // (QLockFile checks whether its process still lives).
    QLockFile turn(serverName_ + QStringLiteral(".lock"));
    bool haveTurn = turn.tryLock(answerTimeoutMs);
    switch (askRunningPhone()) {
        case Answer::Raised:
            return Claim::Raised;
        case Answer::Silent:
            problem_ = QStringLiteral("the running phone does not answer on %1").arg(serverName_);
            return Claim::Unanswered;
        case Answer::NoPhone:
            break;
    }
    if (!haveTurn) {
        problem_ = QStringLiteral("cannot lock %1").arg(turn.fileName());
        return Claim::Failed;
    }
    // Nobody answers on the name: what is left there belongs to a phone that died.
    QLocalServer::removeServer(serverName_);
    if (!server_.listen(serverName_)) {
        problem_ =
            QStringLiteral("cannot listen on %1: %2").arg(serverName_, server_.errorString());
        return Claim::Failed;
    }
    return Claim::First;
}

SingleInstance::Answer SingleInstance::askRunningPhone() {
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(answerTimeoutMs)) {
        return Answer::NoPhone;
    }
    socket.write(raiseRequest);
    socket.waitForBytesWritten(answerTimeoutMs);
    while (socket.bytesAvailable() < raiseReply.size() &&
           socket.waitForReadyRead(answerTimeoutMs)) {
    }
    return socket.read(raiseReply.size()) == raiseReply ? Answer::Raised : Answer::Silent;
}

void SingleInstance::onConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only a complete request is answered; anything else closes the connection.
            if (socket->bytesAvailable() < raiseRequest.size()) {
                return;
            }
            if (socket->read(raiseRequest.size()) == raiseRequest) {
                emit raiseRequested();
                socket->write(raiseReply);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

}  // namespace zundial::app
