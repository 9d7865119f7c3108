// The phone picture of the real main window, offscreen: the window's shape, the hot areas' looks
// and their actions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "app/hot_areas.h"
#include "settings/property_sheet.h"
#include "tests/support/phone_window.h"
#include "tests/support/wait.h"

namespace zundial::test {
namespace {

using app::hotAreas;

QPoint centre(int row) {
    return hotAreas[std::size_t(row)].drawn().center();
}

class Skin : public ::testing::Test {
protected:
    QRgb shown(QPoint at) { return phone.dialog().grab().toImage().pixel(at); }
    void move(QPoint at) { QTest::mouseMove(&phone.dialog(), at); }
    void press(QPoint at) { QTest::mousePress(&phone.dialog(), Qt::LeftButton, {}, at); }
    void release(QPoint at) { QTest::mouseRelease(&phone.dialog(), Qt::LeftButton, {}, at); }

    PhoneWindow phone;
};

TEST_F(Skin, TheWindowIsCutToThePhone) {
    const app::Skin& skin = phone.dialog().skin();
    ASSERT_EQ(skin.skinWidth, 241);
    ASSERT_EQ(skin.skinHeight, 500);
    EXPECT_EQ(skin.keyColour & 0xFFFFFF, qRgb(250, 189, 42) & 0xFFFFFF);
    EXPECT_EQ(skin.normal.pixel(120, 140) & 0xFFFFFF, qRgb(37, 123, 251) & 0xFFFFFF);
    QRegion mask = phone.dialog().mask();
    EXPECT_FALSE(mask.contains(QPoint(1, 1)));
    EXPECT_FALSE(mask.contains(QPoint(5, 250)));
    EXPECT_TRUE(mask.contains(QPoint(120, 250)));
    for (int row = 0; row < 23; ++row) {
        EXPECT_TRUE(mask.contains(centre(row))) << "key " << row;
    }
    // Two pixels of margin along the background.
    for (int x = 0; x < 241; ++x) {
        for (int y = 0; y < 500; ++y) {
            if ((skin.normal.pixel(x, y) & 0xFFFFFF) == (skin.keyColour & 0xFFFFFF)) {
                ASSERT_FALSE(mask.intersects(QRect(x - 2, y - 2, 5, 5))) << x << "," << y;
            }
        }
    }
}

TEST_F(Skin, AKeyLightsUnderThePointerShowsPressedAndGoesBackOnRelease) {
    const app::Skin& skin = phone.dialog().skin();
    const int five = 4;
    QPoint at = centre(five);
    // A pixel of the key where the three pictures differ.
    QPoint probe;
    for (int x = hotAreas[five].left; x <= hotAreas[five].right && probe.isNull(); ++x) {
        for (int y = hotAreas[five].top; y <= hotAreas[five].bottom; ++y) {
            if (skin.hover.pixel(x, y) != skin.normal.pixel(x, y) &&
                skin.pressed.pixel(x, y) != skin.normal.pixel(x, y)) {
                probe = QPoint(x, y);
                break;
            }
        }
    }
    ASSERT_FALSE(probe.isNull());
    move(at);
    EXPECT_EQ(shown(probe), skin.hover.pixel(probe));
    EXPECT_EQ(phone.dialog().pointer().hoverIndex, five);
    press(at);
    EXPECT_EQ(shown(probe), skin.pressed.pixel(probe));
    EXPECT_EQ(phone.dialEdit()->text(), "5");
    release(at);
    EXPECT_EQ(shown(probe), skin.normal.pixel(probe)) << "normal after a click, pointer still on";
    // On the area's edge the pointer is outside it.
    move(QPoint(hotAreas[five].left, at.y()));
    EXPECT_EQ(phone.dialog().pointer().hoverIndex, -1);
    press(QPoint(hotAreas[five].left, at.y()));
    EXPECT_TRUE(phone.dialog().pointer().dragPending) << "a press on no area drags";
    release(QPoint(hotAreas[five].left, at.y()));
    EXPECT_EQ(phone.dialEdit()->text(), "5");
}

// Takes the URLs meant for the desktop's browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() { QDesktopServices::setUrlHandler("http", this, "take"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("http"); }
    QStringList urls;
public slots:
    void take(const QUrl& url) { urls << url.toString(QUrl::FullyEncoded); }
};

TEST_F(Skin, EveryKeyDoesItsAction) {
    auto click = [&](int row) {
        move(centre(row));
        press(centre(row));
        release(centre(row));
    };
    for (int row = 0; row < 12; ++row) {
        click(row);
    }
    EXPECT_EQ(phone.dialEdit()->text(), "1234567890*#");
    click(app::ClearKey);
    EXPECT_EQ(phone.dialEdit()->text(), "1234567890*");
    click(app::HangUpKey);
    EXPECT_EQ(phone.statuses.end()[-2], "Zundial 4.03b\nReady");
    EXPECT_EQ(phone.statuses.back(), "Call Released") << "the hang-up key with no call";

    UrlCatcher catcher;
    phone.core().settings.phoneSettings.account = u"12 34&x";
    click(app::CallRecordsKey);
    EXPECT_EQ(catcher.urls, QStringList{"http://cdr.zundial.example/CDRs.aspx?user=12%2034%26x"});

    // The menu key: the pressed look comes only once the sheet has closed.
    bool sheetShown = false;
    bool pressedWhileOpen = true;
    move(centre(app::MenuKey));
    QTimer::singleShot(0, [&] {
        sheetShown = phone.dialog().optionSheet().isVisible();
        pressedWhileOpen = phone.dialog().pointer().pressShown;
        phone.dialog().optionSheet().reject();
    });
    press(centre(app::MenuKey));
    EXPECT_TRUE(sheetShown);
    EXPECT_FALSE(pressedWhileOpen) << "the pressed look waits for the sheet to close";
    EXPECT_TRUE(phone.dialog().pointer().pressShown);
    release(centre(app::MenuKey));
    EXPECT_FALSE(phone.dialog().pointer().pressShown);

    auto& levels = phone.core().settings.phoneSettings;
    click(app::SpeakerUpKey);
    click(app::MicDownKey);
    click(app::MicDownKey);
    EXPECT_EQ(levels.speakerVolume, 60);
    EXPECT_EQ(levels.micVolume, 30);

    click(app::MinimiseKey);
    EXPECT_TRUE(waitUntil([&] { return phone.dialog().isMinimized(); }));
    phone.dialog().showNormal();
    click(app::CloseKey);
    EXPECT_EQ(phone.dialog().result(), QDialog::Rejected);
}

}  // namespace
}  // namespace zundial::test

#include "skin_test.moc"
