/*
 * Wraps the real dialog for tests. It builds the dialog on the fixture's services, with the tuning
 * pair and a fresh fake mixer per settings, then initialises and shows it. It records texts
 * written to fields 1001 and 1039 into statuses and callTimes, and drives the dial box with
 * simulated key presses.
 */
#include "tests/support/phone_window.h"

#include <QLabel>
#include <QTest>
#include <algorithm>

#include "tests/support/wait.h"

namespace zundial::test {

PhoneWindow::PhoneWindow()
    : dialog_(std::make_unique<app::CZundialDlg>(
          services(), app::TuningServices{tuningIn, tuningOut, [](const settings::PhoneSettings&) {
                                              return std::make_unique<platform::FakeMixer>();
                                          }})) {
    dialog_->OnInitDialog();
    // The connection is made after OnInitDialog, so texts written during start-up are not
    // recorded.
    QObject::connect(dialog_.get(), &app::CZundialDlg::itemTextSet,
                     [this](int id, const QString& text) {
                         if (id == 1001) {
                             statuses.push_back(text);
                         } else if (id == 1039) {
                             callTimes.push_back(text);
                         }
                     });
    dialog_->show();
}

PhoneWindow::~PhoneWindow() {
    dialog_->hide();
    dialog_->OnDestroy();
}

void PhoneWindow::dial(const QString& number) {
    // Clearing first keeps an earlier number from being prefixed to the new one.
    dialEdit()->clear();
    QTest::keyClicks(dialEdit(), number);
    pressEnter();
}

void PhoneWindow::pressEnter() {
    QTest::keyClick(dialEdit(), Qt::Key_Return);
}

QString PhoneWindow::fieldText(int id) {
    return dialog_->field(id)->text();
}

bool PhoneWindow::waitForStatus(const QString& text, int timeoutMs) {
    // Matches the exact text anywhere in statuses, so a status seen earlier also ends the wait at
    // once.
    return waitUntil(
        [&] { return std::find(statuses.begin(), statuses.end(), text) != statuses.end(); },
        timeoutMs);
}

}  // namespace zundial::test
