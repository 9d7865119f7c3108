// The dial box's editing on the real window's dial box, and the keys the window takes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/key_table.h"
#include "tests/support/phone_window.h"
#include "tests/support/wait.h"

namespace zundial::test {
namespace {

class DialBox : public ::testing::Test {
protected:
    // Sets both text and selection; with Qt's setSelection the caret ends at start plus length, so
    // the case with start 2 and length 2 has its caret at 4.
    void setText(const QString& text, int selectionStart, int selectionLength) {
        phone.dialEdit()->setText(text);
        phone.dialEdit()->setSelection(selectionStart, selectionLength);
    }
    QString text() { return phone.dialEdit()->text(); }
    int caret() { return phone.dialEdit()->cursorPosition(); }

    PhoneWindow phone;
};

TEST_F(DialBox, ClearKeyErasesTheCharacterBeforeTheCaretOrTheLastOne) {
    struct Case {
        const char* text;
        int selectionStart, selectionLength;
        const char* after;
        int caret;
    };
    const Case cases[] = {
        {"", 0, 0, "", 0},           // empty: nothing, caret at 0
        {"12345", 0, 0, "1234", 4},  // caret at 0: the last character, not the first
        {"12345", 5, 0, "1234", 4},  // caret at the end
        {"12345", 3, 0, "1245", 2},  // caret in the middle
        {"12345", 2, 2, "1345", 1},  // a selection: only the character before its start
    };
    // Each case sets text and selection afresh, so the cases do not depend on one another;
    // SCOPED_TRACE tags failures with the text and the selection start.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + std::string(" at ") + std::to_string(c.selectionStart));
        setText(c.text, c.selectionStart, c.selectionLength);
        phone.core().dialBox.eraseKey();
        EXPECT_EQ(text(), c.after);
        EXPECT_EQ(caret(), c.caret);
    }
}

TEST_F(DialBox, KeypadKeyAppendsAtTheEndWhereverTheCaretIs) {
    setText("123", 1, 0);
    // The caret sits after the first digit, yet the 9 lands at the end and the caret follows it to
    // position 4.
    phone.core().dialBox.appendKey(u'9');
    EXPECT_EQ(text(), "1239");
    EXPECT_EQ(caret(), 4);
}

// With a recent number that starts with what is typed, the keys still act on the typed text.
TEST_F(DialBox, KeysActOnWhatWasTypedNotOnARecentNumberItStarts) {
    // The recent number 5551234 begins with the typed 555, which is the situation the cases check.
    phone.dialog().dialBox().addItem("5551234");
    struct Case {
        const char* what;
        std::function<void()> key;
        const char* after;
    };
    const Case cases[] = {
        {"nothing", [] {}, "555"},
        {"CLR", [&] { phone.core().dialBox.eraseKey(); }, "55"},
        {"keypad 9", [&] { phone.core().dialBox.appendKey(u'9'); }, "5559"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing and typing 555 again puts every case on the same starting text; the "nothing"
        // case shows that typing alone leaves exactly 555.
        phone.dialEdit()->clear();
        QTest::keyClicks(phone.dialEdit(), "555");
        c.key();
        EXPECT_EQ(text(), c.after);
        // In every case the caret must end after the last character.
        EXPECT_EQ(caret(), text().size());
    }
}

TEST_F(DialBox, OverlongDialTextIsReportedAtTheClearKeyAndStillErased) {
    QString warning;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer poll;
    // Each tick looks for a modal message box, records its text and icon, then accepts it, so a
    // box opened by the clear key is closed without a user.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            warning = box->text();
            icon = box->icon();
            box->accept();
        }
    });
    poll.start(10);
    // 101 characters with the caret at the end: one over the 100-character limit named in the
    // warning.
    setText(QString(101, '5'), 101, 0);
    phone.core().dialBox.eraseKey();
    EXPECT_EQ(warning, "Please enter no more than 100 characters.");
    EXPECT_EQ(icon, QMessageBox::Warning) << "a warning box";
    EXPECT_EQ(text(), QString(100, '5'));
    warning.clear();
    phone.core().dialBox.eraseKey();
    EXPECT_EQ(warning, "") << "100 characters are within the limit";
}

TEST(KeyTable, DigitsOnBothKeyboardsAndTheKeypadStar) {
    using app::KeyAction;
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode;
        KeyAction action;
        char16_t digit;
    };
    // Shifted number-row keys arrive as their symbols and are mapped back to the digit; the keypad
    // or shift modifier decides whether Key_Asterisk means the star or an 8.
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, 36, KeyAction::Enter, 0},
        {Qt::Key_Enter, Qt::KeypadModifier, 104, KeyAction::Enter, 0},
        {Qt::Key_Escape, Qt::NoModifier, 9, KeyAction::Escape, 0},
        {Qt::Key_7, Qt::NoModifier, 16, KeyAction::Digit, u'7'},
        {Qt::Key_0, Qt::KeypadModifier, 90, KeyAction::Digit, u'0'},
        {Qt::Key_Asterisk, Qt::KeypadModifier, 63, KeyAction::Digit, u'*'},
        {Qt::Key_Exclam, Qt::ShiftModifier, 10, KeyAction::Digit, u'1'},      // shifted "1"
        {Qt::Key_ParenRight, Qt::ShiftModifier, 19, KeyAction::Digit, u'0'},  // shifted "0"
        {Qt::Key_Asterisk, Qt::ShiftModifier, 17, KeyAction::Digit, u'8'},    // shifted "8"
        {Qt::Key_NumberSign, Qt::ShiftModifier, 12, KeyAction::Digit, u'3'},  // shifted "3"
        {Qt::Key_A, Qt::NoModifier, 38, KeyAction::None, 0},
        {Qt::Key_Minus, Qt::NoModifier, 20, KeyAction::None, 0},
    };
    for (const Case& c : cases) {
        // Actions other than Digit are expected with digit 0; on failure the raw Qt key code is
        // printed.
        app::TranslatedKey got = app::translateKey(c.key, c.modifiers, c.scanCode);
        EXPECT_EQ(got.action, c.action) << c.key;
        EXPECT_EQ(got.digit, c.digit) << c.key;
    }
}

}  // namespace
}  // namespace zundial::test
