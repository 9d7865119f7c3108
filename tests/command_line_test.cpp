// The phone's command line, through the built program: --help and --version work without a
// display, a tel: or callto: link is read into the number it dials, anything else is refused
// with a clear message; the desktop entry's start moves the
// phone into its data directory, and a folder that cannot be made is reported, not fatal.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>

#include "app/phone_link.h"
#include "pages/zun_about.h"
#include "platform/shell.h"
#include "tests/support/started_phone.h"
#include "tests/support/temp_dir.h"

namespace {

using zundial::test::StartedPhone;
using zundial::test::TempDir;

struct Finished {
    int exitCode = -1;
    QString out;
    QString err;
};

// The phone with no display at all: what it prints must not need one.
Finished runWithoutDisplay(const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    QProcess phone;
    phone.setProcessEnvironment(environment);
    phone.start(QStringLiteral(ZUNDIAL_PHONE), arguments);
    Finished result;
    if (!phone.waitForFinished(10000) || phone.exitStatus() != QProcess::NormalExit) {
        phone.kill();
        phone.waitForFinished();
        return result;
    }
    result.exitCode = phone.exitCode();
    result.out = QString::fromUtf8(phone.readAllStandardOutput());
    result.err = QString::fromUtf8(phone.readAllStandardError());
    return result;
}

QString refusal(const QString& problem) {
    return QStringLiteral("zundial: %1\nTry 'zundial --help' for more information.\n").arg(problem);
}

TEST(CommandLine, HelpAndVersionNeedNoDisplay) {
    const QString version = QStringLiteral("zundial " ZUNDIAL_VERSION "\n");
    for (const char* option : {"--help", "-h"}) {
        Finished run = runWithoutDisplay({QString::fromLatin1(option)});
        EXPECT_EQ(run.exitCode, 0) << option;
        EXPECT_TRUE(run.out.startsWith(
            QStringLiteral("Usage: zundial [OPTION] [tel:NUMBER | callto:NUMBER]\n")))
            << option;
        EXPECT_TRUE(run.out.contains(QStringLiteral("--version"))) << option;
        EXPECT_EQ(run.err, QString()) << option;
    }
    for (const char* option : {"--version", "-v"}) {
        Finished run = runWithoutDisplay({QString::fromLatin1(option)});
        EXPECT_EQ(run.exitCode, 0) << option;
        EXPECT_EQ(run.out, version) << option;
        EXPECT_EQ(run.err, QString()) << option;
    }
}

TEST(CommandLine, AnythingElseIsRefusedBeforeTheWindowSystemIsReached) {
    const struct {
        QStringList arguments;
        QString problem;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--version=2"}, "unknown option '--version=2'"},
        {{"--HELP"}, "unknown option '--HELP'"},
        // Qt's own options are not taken; its environment variables are.
        {{"-platform", "offscreen"}, "unknown option '-platform'"},
        {{"555123"}, "unexpected argument '555123'"},
        {{""}, "unexpected argument ''"},
        // Refused even beside a good option, whichever comes first.
        {{"--help", "--bogus"}, "unknown option '--bogus'"},
        {{"--bogus", "--version"}, "unknown option '--bogus'"},
        // A link that names no number the dial box takes; one link at most.
        {{"tel:0800-FLOWERS"},
         "cannot dial 'tel:0800-FLOWERS': 'F' is not part of a phone number (digits, a leading "
         "'+', spaces, dashes, dots and parentheses are)"},
        {{"--help", "tel:030;ext=12"},
         "cannot dial 'tel:030;ext=12': ';' is not part of a phone number (digits, a leading "
         "'+', spaces, dashes, dots and parentheses are)"},
        {{"tel:"}, "cannot dial 'tel:': the link holds no number"},
        {{"callto://%20-/"}, "cannot dial 'callto://%20-/': the link holds no number"},
        {{"tel:12%4"},
         "cannot dial 'tel:12%4': a '%' that is not followed by two hexadecimal "
         "digits"},
        {{"tel:%C3%A9"},
         "cannot dial 'tel:%C3%A9': byte 0xC3 is not part of a phone number "
         "(digits, a leading '+', spaces, dashes, dots and parentheses are)"},
        {{"tel:" + QString(32, u'1')},
         "cannot dial 'tel:" + QString(32, u'1') + "': the number is longer than 31 digits"},
        {{"tel:1", "tel:2"}, "unexpected argument 'tel:2'"},
        {{"--quiet=yes"}, "unknown option '--quiet=yes'"},
    };
    for (const auto& [arguments, problem] : cases) {
        Finished run = runWithoutDisplay(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_EQ(run.out, QString()) << arguments.join(' ').toStdString();
        EXPECT_EQ(run.err, refusal(problem)) << arguments.join(' ').toStdString();
    }
}

// What a browser or a contacts program passes, and the digits it puts into the dial box.
TEST(CommandLine, ALinkIsReadIntoTheDigitsItDials) {
    const struct {
        const char* link;
        const char* number;
    } cases[] = {
        {"tel:0301234567", "0301234567"},
        {"TEL:0301234567", "0301234567"},
        {"tel:+49 (30) 123-45.67", "0049301234567"},
        {"tel:%2B49%20%2830%29%20123-45.67", "0049301234567"},
        {"callto:+442079460958", "00442079460958"},
        {"callto://%2b44-20-7946-0958/", "00442079460958"},
        {"tel:( +1 ) 555", "001555"},
        {"tel:1234567890123456789012345678901", "1234567890123456789012345678901"},
        // Refused: only a leading plus is the international prefix.
        {"tel:030+1", ""},
        {"tel:++49", ""},
        {"tel:*100#", ""},
        {"callto:someone", ""},
    };
    for (const auto& [link, number] : cases) {
        ASSERT_TRUE(zundial::app::isPhoneLink(link)) << link;
        zundial::app::PhoneLink read = zundial::app::readPhoneLink(link);
        EXPECT_EQ(read.number, number) << link;
        EXPECT_EQ(read.problem.empty(), *number != 0) << link;
    }
    EXPECT_FALSE(zundial::app::isPhoneLink("telephone:030"));
    EXPECT_FALSE(zundial::app::isPhoneLink("sip:030@example.org"));
}

TEST(CommandLine, VersionIsTheAboutPagesVersion) {
    struct NoShell : zundial::platform::Shell {
        void open(std::u16string_view) override {}
    } shell;
    zundial::pages::CZunAbout about(shell);
    QStringList texts;
    for (QLabel* label : about.findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Version " ZUNDIAL_VERSION)))
        << texts.join(" | ").toStdString();
}

TEST(CommandLine, FromAShellThePhoneKeepsItsDirectory) {
    TempDir home;
    StartedPhone phone(home, home.path(), {});
    ASSERT_TRUE(phone.running());
    EXPECT_EQ(phone.workingDirectory(), home.path());
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".local"));
}

TEST(CommandLine, FromTheDesktopEntryThePhoneWorksInItsDataDirectory) {
    TempDir home;
    // Made where missing, private to the user; an existing one is used as it is.
    StartedPhone phone(home, "/", {"--from-desktop-entry"});
    ASSERT_TRUE(phone.running());
    std::filesystem::path data = home.path() / ".local" / "share" / "zundial";
    EXPECT_EQ(phone.workingDirectory(), data);
    EXPECT_EQ(std::filesystem::status(data).permissions(), std::filesystem::perms::owner_all);
    EXPECT_EQ(phone.errors(), QString());
}

TEST(CommandLine, ADataDirectoryThatCannotBeMadeIsReportedAndThePhoneRunsOn) {
    TempDir home;
    std::ofstream(home.path() / "not-a-folder") << "x";
    QString dataHome = QString::fromStdString((home.path() / "not-a-folder").string());
    StartedPhone phone(home, home.path(), {"--from-desktop-entry"}, dataHome);
    ASSERT_TRUE(phone.running());
    EXPECT_EQ(phone.workingDirectory(), home.path());
    EXPECT_TRUE(phone.errors().startsWith(
        QStringLiteral(
            "zundial: cannot create %1/zundial: Not a directory; the phone book stays in "
            "the current directory\n")
            .arg(dataHome)));
}

}  // namespace
