// The running phone's socket for later starts: a well-formed request (a raise, or a number for the
// dial box) is answered, anything else
// closes the connection, and the phone goes on answering later starts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <fstream>
#include <string>

#include "tests/support/started_phone.h"
#include "tests/support/temp_dir.h"

namespace {

using zundial::test::StartedPhone;
using zundial::test::TempDir;

// What the phone sends back to `request` before it closes the connection.
QByteArray answerTo(const std::filesystem::path& socketPath, const QByteArray& request) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath.string()));
    if (!socket.waitForConnected(3000)) {
        return "(no connection)";
    }
    socket.write(request);
    socket.waitForBytesWritten(3000);
    QByteArray answer;
    while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(3000)) {
        answer += socket.readAll();
    }
    answer += socket.readAll();
    if (socket.state() == QLocalSocket::ConnectedState) {
        return "(left open)";
    }
    return answer;
}

TEST(InstanceSocket, AnswersRequestsAndClosesOnAnythingElse) {
    TempDir home;
    StartedPhone phone(home, home.path());
    ASSERT_TRUE(phone.running());
    const struct {
        QByteArray request;
        QByteArray answer;
    } cases[] = {
        {"raise\n", "raised\n"},
        {"raise 7f3a_token-1.x\n", "raised\n"},
        {"raise \n", "raised\n"},
        {"raise two words\n", ""},
        {"raise\ttab\n", ""},
        {"raised\n", ""},
        {"RAISE\n", ""},
        {"\n", ""},
        {QByteArray(600, 'r'), ""},
        {"raise " + QByteArray(600, 't') + "\n", ""},
        {QByteArray("raise\0\n", 7), ""},
        // A tel: link's number for the dial box: digits only, as long as a call carries.
        {"dial 0301234567\n", "raised\n"},
        {"dial 0049301234567 7f3a_token-1.x\n", "raised\n"},
        {"dial " + QByteArray(31, '9') + "\n", "raised\n"},
        {"dial " + QByteArray(32, '9') + "\n", ""},
        {"dial\n", ""},
        {"dial \n", ""},
        {"dial +49301234567\n", ""},
        {"dial 030 1234567 token\n", ""},
        {"dial 030;ext=1\n", ""},
    };
    for (const auto& [request, answer] : cases) {
        EXPECT_EQ(answerTo(phone.socketPath(), request), answer) << request.left(40).toStdString();
        ASSERT_TRUE(phone.stillRunning()) << request.left(40).toStdString();
    }
    // A later start is still sent back to the running phone.
    StartedPhone later(home, home.path());
    EXPECT_EQ(later.finished(), 0);
    EXPECT_TRUE(phone.stillRunning());
}

// A phone that takes the connection but never answers is stuck: a later start does not run
// beside it, and says why.
TEST(InstanceSocket, ALaterStartEndsWithAMessageWhenTheRunningPhoneDoesNotAnswer) {
    TempDir home;
    std::filesystem::create_directories(home.path() / "run");
    QLocalServer stuck;
    ASSERT_TRUE(stuck.listen(QString::fromStdString((home.path() / "run/zundial.phone").string())));
    StartedPhone later(home, home.path());
    ASSERT_TRUE(zundial::test::waitUntil([&] { return !later.stillRunning(); }, 10000));
    EXPECT_EQ(later.finished(), 1);
    EXPECT_EQ(later.errors(), QStringLiteral("zundial: the running phone does not answer on %1\n")
                                  .arg(stuck.fullServerName()));
}

// Whatever another user put at the name is neither asked nor removed: the phone runs unguarded
// and says why.
TEST(InstanceSocket, ANameHeldByAnotherUserIsLeftAlone) {
    TempDir home;
    std::filesystem::create_directories(home.path() / "run");
    std::filesystem::path name = home.path() / "run/zundial.phone";
    std::ofstream(name) << "not mine";
    if (::chown(name.c_str(), 65534, 65534) != 0) {
        GTEST_SKIP() << "needs root outside a user namespace, to give a file to another user";
    }
    StartedPhone phone(home, home.path());
    QString errors;
    zundial::test::waitUntil(
        [&] {
            errors += phone.errors();
            return errors.contains(u'\n');
        },
        10000);
    EXPECT_EQ(errors, QStringLiteral("zundial: %1 belongs to another user; starting anyway\n")
                          .arg(QString::fromStdString(name.string())));
    zundial::test::spinEvents(300);
    EXPECT_TRUE(phone.stillRunning());
    std::string kept;
    std::getline(std::ifstream(name), kept);
    EXPECT_EQ(kept, "not mine");
}

}  // namespace
