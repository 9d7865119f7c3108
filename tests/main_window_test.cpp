// The main window offscreen, on the real socket layer, with the local operator running.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <filesystem>

#include "app/zundial_dlg.h"
#include "platform/fake/fake_mixer.h"
#include "settings/settings_file.h"
#include "tests/support/loopback_parts.h"
#include "tests/support/operator_process.h"
#include "tests/support/wait.h"

namespace zundial::app {
namespace {

// Fixture wiring the dialog to loopback services, plus separate fake input and output for tuning
// on the parts' device clock. Members initialise in declaration order, so `parts` must stay above
// the two fakes that read its clock.
class MainWindowTest : public ::testing::Test {
protected:
    PhoneServices services() { return parts.services(); }
    // The mixer factory ignores the settings it receives and returns a new FakeMixer on each call.
    TuningServices tuning() {
        return {tuningIn, tuningOut, [](const settings::PhoneSettings&) {
                    return std::make_unique<platform::FakeMixer>();
                }};
    }
    // The settings file the dialog writes; tests read its size and write time after the window
    // closes.
    std::filesystem::path settingsPath() const { return parts.settingsDir.path() / "Zundial.quc"; }

    test::PhoneServicesOn<test::LoopbackParts> parts;
    platform::FakeWaveInput tuningIn{parts.deviceClock};
    platform::FakeWaveOutput tuningOut{parts.deviceClock};
};

TEST_F(MainWindowTest, StartsWithTheReadyTextAndClosesSavingOnceSendingNothing) {
    test::OperatorProcess server({"--scenario", "answer"});
    ASSERT_TRUE(server.failure().isEmpty()) << server.failure().toStdString();

    CZundialDlg dialog(services(), tuning());
    QString statusAtStart;
    bool shownFrameless = false;
    // A zero-delay timer fires only once DoModal's own event loop runs, so the window is already
    // shown when the label and flags are read. reject then ends that loop.
    QTimer::singleShot(0, &dialog, [&] {
        statusAtStart = dialog.findChild<QLabel*>("field1001")->text();
        shownFrameless = dialog.isVisible() && (dialog.windowFlags() & Qt::FramelessWindowHint);
        dialog.reject();  // the close key ends the window with the cancel result
    });
    EXPECT_EQ(dialog.DoModal(), QDialog::Rejected);

    EXPECT_EQ(statusAtStart, "Zundial 4.03b\nReady");
    EXPECT_TRUE(shownFrameless);
    EXPECT_EQ(dialog.windowTitle(), "Zundial");
    EXPECT_EQ(dialog.size(), QSize(241, 500));
    QLabel* status = dialog.findChild<QLabel*>("field1001");
    EXPECT_EQ(status->geometry(), QRect(45, 80, 153, 35));
    // Read again after DoModal returns, the label holds the text left by closing, not the startup
    // text.
    EXPECT_EQ(status->text(), "Call Released") << "closing always runs the release";

    // The settings were saved once: a first run writes its defaults.
    ASSERT_TRUE(std::filesystem::exists(settingsPath()));
    auto size = std::filesystem::file_size(settingsPath());
    EXPECT_GE(size, 57u);
    EXPECT_LE(size, 64u);
    // Gives the operator time to report a late connection before its events are checked.
    test::spinEvents(200);
    EXPECT_TRUE(server.events("accepted").empty()) << "no connection is made without a call";
}

// The sound server does not keep the phone's own playback level from one run to the next: the
// stored level is set at start, before any call.
TEST_F(MainWindowTest, TheStoredSpeakerLevelHoldsFromTheStartOfTheNextRun) {
    {
        // The first run drives OnInitDialog and OnDestroy directly, without an event loop. The
        // level is changed between them so that destroying the window stores it.
        CZundialDlg first(services(), tuning());
        first.OnInitDialog();
        first.core().settings.phoneSettings.speakerVolume = 30;
        first.OnDestroy();
    }
    // All bits set, so the check below only passes if the second start writes the level.
    parts.waveOut.volume = 0xFFFFFFFF;
    CZundialDlg second(services(), tuning());
    second.OnInitDialog();
    EXPECT_EQ(second.core().settings.phoneSettings.speakerVolume, 30);
    // Only the low 16 bits are compared: 30 percent of 65535 in integer arithmetic is 1966050 /
    // 100 = 19660.
    EXPECT_EQ(parts.waveOut.volume & 0xFFFF, 30u * 65535 / 100);
    EXPECT_FALSE(parts.waveOut.isOpen()) << "no device is opened for it";
    second.OnDestroy();
}

TEST_F(MainWindowTest, EscapeMinimisesAndEnterNeverClosesTheWindow) {
    CZundialDlg dialog(services(), tuning());
    bool stillOpen = false;
    bool minimised = false;
    QTimer::singleShot(0, &dialog, [&] {
        // Enter goes first, then Escape, to the focused widget, or to the dialog when nothing has
        // focus.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &dialog;
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(focus, &enter);
        QApplication::sendEvent(focus, &escape);
        // State is sampled 50 ms later, after both keys are handled, then reject ends DoModal.
        QTimer::singleShot(50, &dialog, [&] {
            stillOpen = dialog.isVisible();
            minimised = dialog.isMinimized();
            dialog.reject();
        });
    });
    dialog.DoModal();
    EXPECT_TRUE(stillOpen) << "neither Enter nor Escape ends the window";
    EXPECT_TRUE(minimised);
}

TEST_F(MainWindowTest, SecondRunWithUnchangedSettingsLeavesTheFileAlone) {
    {
        CZundialDlg first(services(), tuning());
        QTimer::singleShot(0, &first, [&] { first.reject(); });
        first.DoModal();
    }
    // Taken after the first dialog is destroyed at the end of the block, so its save is already on
    // disk.
    auto written = std::filesystem::last_write_time(settingsPath());
    auto bytes = std::filesystem::file_size(settingsPath());
    CZundialDlg second(services(), tuning());
    QTimer::singleShot(0, &second, [&] { second.reject(); });
    second.DoModal();
    EXPECT_EQ(std::filesystem::last_write_time(settingsPath()), written);
    EXPECT_EQ(std::filesystem::file_size(settingsPath()), bytes);
}

}  // namespace
}  // namespace zundial::app
