// The built phone as a process of its own, offscreen, with a private home and runtime folder
// (where it listens for later starts). ZUNDIAL_PHONE is the program's path.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace zundial::test {

class StartedPhone {
public:
    // Started in `from` with `arguments`; XDG_DATA_HOME is `dataHome`, or unset when empty.
    StartedPhone(const TempDir& home, const std::filesystem::path& from,
                 const QStringList& arguments = {}, const QString& dataHome = {}) {
        std::filesystem::create_directories(home.path() / "run");
        std::filesystem::permissions(home.path() / "run", std::filesystem::perms::owner_all);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", QString::fromStdString(home.path().string()));
        environment.insert("XDG_RUNTIME_DIR",
                           QString::fromStdString((home.path() / "run").string()));
        environment.insert("PULSE_SERVER", "unix:/nonexistent/zundial-test");
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_ACTIVATION_TOKEN", "XDG_DATA_HOME"}) {
            environment.remove(QString::fromLatin1(name));
        }
        if (!dataHome.isEmpty()) {
            environment.insert("XDG_DATA_HOME", dataHome);
        }
        phone_.setProcessEnvironment(environment);
        phone_.setWorkingDirectory(QString::fromStdString(from.string()));
        phone_.start(QStringLiteral(ZUNDIAL_PHONE), arguments);
        socket_ = home.path() / "run" / "zundial.phone";
    }
    ~StartedPhone() {
        phone_.kill();
        phone_.waitForFinished();
    }
    StartedPhone(const StartedPhone&) = delete;
    StartedPhone& operator=(const StartedPhone&) = delete;

    // It listens for later starts once it has passed its command line and its directory.
    bool running() {
        return waitUntil([this] { return std::filesystem::exists(socket_); }) &&
               phone_.state() == QProcess::Running;
    }
    bool stillRunning() const { return phone_.state() == QProcess::Running; }
    // The exit code once it has ended by itself, or -1.
    int finished() {
        if (!phone_.waitForFinished(10000) || phone_.exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        return phone_.exitCode();
    }
    std::filesystem::path workingDirectory() const {
        return std::filesystem::read_symlink("/proc/" + std::to_string(phone_.processId()) +
                                             "/cwd");
    }
    const std::filesystem::path& socketPath() const { return socket_; }
    QString errors() { return QString::fromUtf8(phone_.readAllStandardError()); }

private:
    QProcess phone_;
    std::filesystem::path socket_;
};

}  // namespace zundial::test
