#include "app/single_instance.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <algorithm>

#include "call/call_control.h"

namespace zundial::app {

namespace {

// The request is one line: "raise", or "dial NUMBER" for a tel: link's number, then the
// desktop's activation token of the later start, if it was given one (Wayland), after a space.
const QByteArray raiseRequest = "raise";
const QByteArray dialRequest = "dial";
const QByteArray raiseReply = "raised\n";
constexpr qint64 longestRequest = 512;
// Room in a request for the word and the number before the token.
constexpr qint64 longestToken = longestRequest - 64;
// Long enough for a phone that is busy drawing or saving; a phone that takes longer is stuck.
constexpr int answerTimeoutMs = 3000;

// A token is printable ASCII without blanks; anything else is not passed on.
bool isActivationToken(const QByteArray& token) {
    if (token.isEmpty() || token.size() > longestToken) {
        return false;
    }
    return std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 127; });
}

// What the command line made of a link: digits only, no longer than a call carries.
bool isDialledNumber(const QByteArray& number) {
    return !number.isEmpty() && number.size() <= static_cast<qsizetype>(call::maxDialledNumber) &&
           std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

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

SingleInstance::Claim SingleInstance::claim(const QByteArray& number) {
    // In a shared temporary folder another user could have put something at the name; its
    // answer would stop this phone.
    QFileInfo existing(serverName_);
    if (existing.exists() && existing.ownerId() != ::getuid()) {
        problem_ = QStringLiteral("%1 belongs to another user").arg(serverName_);
        return Claim::Failed;
    }
    // Two phones started at once take turns here; the lock of a phone that died is stale at once
    // (QLockFile checks whether its process still lives).
    QLockFile turn(serverName_ + QStringLiteral(".lock"));
    bool haveTurn = turn.tryLock(answerTimeoutMs);
    switch (askRunningPhone(number)) {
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

SingleInstance::Answer SingleInstance::askRunningPhone(const QByteArray& number) {
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(answerTimeoutMs)) {
        return Answer::NoPhone;
    }
    QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    QByteArray request = isDialledNumber(number) ? dialRequest + " " + number : raiseRequest;
    socket.write(request + (isActivationToken(token) ? " " + token : QByteArray()) + "\n");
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
            // Only a complete, well-formed request is answered; anything else closes the
            // connection.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() >= longestRequest) {
                    socket->disconnectFromServer();
                }
                return;
            }
            QByteArray line = socket->readLine(longestRequest);
            if (!line.endsWith('\n')) {
                socket->disconnectFromServer();  // a line longer than any request
                return;
            }
            line.chop(1);
            if (takeRequest(line)) {
                socket->write(raiseReply);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::takeRequest(const QByteArray& line) {
    const QList<QByteArray> words = line.split(' ');
    QByteArray number;
    qsizetype tokenAt = 1;
    if (words[0] == dialRequest && words.size() > 1 && isDialledNumber(words[1])) {
        number = words[1];
        tokenAt = 2;
    } else if (words[0] != raiseRequest) {
        return false;
    }
    QByteArray token = words.value(tokenAt);
    if (words.size() > tokenAt + 1 || (!token.isEmpty() && !isActivationToken(token))) {
        return false;
    }
    if (!number.isEmpty()) {
        emit numberOffered(QString::fromLatin1(number));
    }
    emit raiseRequested(QString::fromLatin1(token));
    return true;
}

}  // namespace zundial::app
