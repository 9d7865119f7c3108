// The phone picture of the real main window, offscreen: the window's shape, its transparency
// around the phone, the pictures at 1x and 2x, the hot areas' looks and their actions, and the
// keys as assistive technology sees them.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <map>
#include <vector>

#include "app/hot_area_access.h"
#include "app/hot_areas.h"
#include "app/pictures.h"
#include "pages/property_sheet.h"
#include "tests/support/phone_window.h"
#include "tests/support/wait.h"

namespace zundial::test {
namespace {

using app::hotAreas;

// The centre of a key's drawn rectangle in dialog coordinates. The row is used as an index with no
// bounds check, so it must lie in 0..22.
QPoint centre(int row) {
    return hotAreas[std::size_t(row)].drawn().center();
}

class Skin : public ::testing::Test {
protected:
    // Renders the dialog again on each call and reads a single pixel, so it reflects the look at
    // that moment.
    QRgb shown(QPoint at) { return phone.dialog().grab().toImage().pixel(at); }
    // These helpers send mouse events in the dialog's own coordinates, with no modifiers.
    void move(QPoint at) { QTest::mouseMove(&phone.dialog(), at); }
    void press(QPoint at) { QTest::mousePress(&phone.dialog(), Qt::LeftButton, {}, at); }
    void release(QPoint at) { QTest::mouseRelease(&phone.dialog(), Qt::LeftButton, {}, at); }

    PhoneWindow phone;
};

TEST_F(Skin, TheWindowIsCutToThePhone) {
    const app::Skin& skin = phone.dialog().skin();
    ASSERT_EQ(skin.skinWidth, 241);
    ASSERT_EQ(skin.skinHeight, 500);
    // Colours are compared on their RGB bits only; the mask 0xFFFFFF drops alpha.
    EXPECT_EQ(skin.keyColour & 0xFFFFFF, qRgb(250, 189, 42) & 0xFFFFFF);
    EXPECT_EQ(skin.normal.pixel(120, 140) & 0xFFFFFF, qRgb(37, 123, 251) & 0xFFFFFF);
    QRegion mask = phone.dialog().mask();
    EXPECT_FALSE(mask.contains(QPoint(1, 1)));
    EXPECT_FALSE(mask.contains(QPoint(5, 250)));
    EXPECT_TRUE(mask.contains(QPoint(120, 250)));
    // Rows 0 to 22 are the 23 keys, and each key's centre must be inside the shape.
    for (int row = 0; row < 23; ++row) {
        EXPECT_TRUE(mask.contains(centre(row))) << "key " << row;
    }
    // Two pixels of margin along the background.
    for (int x = 0; x < 241; ++x) {
        for (int y = 0; y < 500; ++y) {
            if ((skin.normal.pixel(x, y) & 0xFFFFFF) == (skin.keyColour & 0xFFFFFF)) {
                // The 5 x 5 rectangle centred on the pixel spans x-2..x+2 and y-2..y+2. For a
                // background pixel at (10,10), no part of the shape may fall within (8..12,
                // 8..12).
                ASSERT_FALSE(mask.intersects(QRect(x - 2, y - 2, 5, 5))) << x << "," << y;
            }
        }
    }
}

TEST_F(Skin, TheWindowIsTransparentAroundThePhoneAndOpaqueOnIt) {
    // The window's background is translucent, so pixels outside the shape grab with alpha 0.
    EXPECT_TRUE(phone.dialog().testAttribute(Qt::WA_TranslucentBackground));
    const QRegion mask = phone.dialog().mask();
    const QImage shown = phone.dialog().grab().toImage();
    ASSERT_EQ(shown.size(), QSize(241, 500));
    for (int y = 0; y < 500; ++y) {
        for (int x = 0; x < 241; ++x) {
            const QRgb pixel = shown.pixel(x, y);
            if (mask.contains(QPoint(x, y))) {
                // Inside the shape every pixel is fully opaque and never shows the background
                // colour.
                ASSERT_EQ(qAlpha(pixel), 255) << x << "," << y;
                ASSERT_NE(pixel & 0xFFFFFF, qRgb(250, 189, 42) & 0xFFFFFF) << x << "," << y;
            } else {
                ASSERT_EQ(qAlpha(pixel), 0) << "outside the outline at " << x << "," << y;
            }
        }
    }
}

// The 1x and 2x pictures: the size for their scale and the background colour around the phone;
// the hover and pressed pictures differ from the normal one only on the keys, and on every key;
// the 2x pictures are drawn at their resolution, not stretched; and at a scale of 2 every pixel of
// the background colour lies outside the window's shape, which the window system doubles.
TEST_F(Skin, ThePicturesAtBothScalesLineUpWithTheKeysAndTheShape) {
    const app::Skin& skin = phone.dialog().skin();
    // Holds references to the skin's images. The Scale temporaries in the braced list live for the
    // whole loop, and the images live as long as phone.
    struct Scale {
        int factor;
        const QImage& normal;
        const QImage& hover;
        const QImage& pressed;
    };
    const QRgb key = qRgb(250, 189, 42) & 0xFFFFFF;
    for (const Scale& scale : {Scale{1, skin.normal, skin.hover, skin.pressed},
                               Scale{2, skin.normal2x, skin.hover2x, skin.pressed2x}}) {
        SCOPED_TRACE(scale.factor);
        const int f = scale.factor;
        // The device-pixel size is the logical 241 x 500 times the factor, so 482 x 1000 at 2x.
        ASSERT_EQ(scale.normal.size(), QSize(241 * f, 500 * f));
        ASSERT_EQ(scale.hover.size(), scale.normal.size());
        ASSERT_EQ(scale.pressed.size(), scale.normal.size());
        // Pixel (f,f) is logical point (1,1) at both scales, which must be background.
        EXPECT_EQ(scale.normal.pixel(f, f) & 0xFFFFFF, key);
        std::vector<int> changed(hotAreas.size(), 0);
        for (int y = 0; y < scale.normal.height(); ++y) {
            for (int x = 0; x < scale.normal.width(); ++x) {
                const QRgb normal = scale.normal.pixel(x, y);
                // Pixels that look the same in all three pictures are skipped. Only pixels that
                // light up on hover or press are checked against the keys.
                if (scale.hover.pixel(x, y) == normal && scale.pressed.pixel(x, y) == normal) {
                    continue;
                }
                bool onKey = false;
                for (std::size_t r = 0; r < hotAreas.size() && !onKey; ++r) {
                    // Dividing by the factor maps a device pixel to its logical point, for example
                    // 2x pixel (301,57) to (150,28). The loop stops at the first key found, so
                    // each lit pixel is counted for at most one key.
                    onKey = hotAreas[r].drawn().contains(x / f, y / f);  // bounds included
                    changed[r] += onKey;
                }
                ASSERT_TRUE(onKey) << "a lit pixel off the keys at " << x << "," << y;
            }
        }
        for (std::size_t r = 0; r < hotAreas.size(); ++r) {
            EXPECT_GT(changed[r], 0) << "key " << r << " does not light up";
        }
    }
    // Not a stretched 1x picture: on each key some 2 x 2 block of the 2x picture is not uniform.
    for (const auto& area : hotAreas) {
        bool detail = false;
        // The area's bounds are inclusive. Each logical pixel (x,y) is checked against its 2 x 2
        // block, whose corner is at (2x,2y) in the 2x picture.
        for (int y = area.top; y <= area.bottom && !detail; ++y) {
            for (int x = area.left; x <= area.right && !detail; ++x) {
                const QRgb corner = skin.normal2x.pixel(2 * x, 2 * y);
                detail = skin.normal2x.pixel(2 * x + 1, 2 * y) != corner ||
                         skin.normal2x.pixel(2 * x, 2 * y + 1) != corner ||
                         skin.normal2x.pixel(2 * x + 1, 2 * y + 1) != corner;
            }
        }
        EXPECT_TRUE(detail) << "key " << area.action << " is a stretched 1x drawing";
    }
    for (int y = 0; y < skin.normal2x.height(); ++y) {
        for (int x = 0; x < skin.normal2x.width(); ++x) {
            if ((skin.normal2x.pixel(x, y) & 0xFFFFFF) == key) {
                // The shape is in logical coordinates, so each 2x pixel is halved before the
                // lookup.
                ASSERT_FALSE(skin.shape.contains(QPoint(x / 2, y / 2))) << x << "," << y;
            }
        }
    }
}

// Every picture of the program comes at 1x and at 2x, and a screen scaled above 1 gets the 2x one.
TEST(Pictures, EveryPictureHasADrawingAtTwiceTheResolution) {
    for (const app::Picture& picture :
         {app::appIconPicture, app::skinHoverPicture, app::skinNormalPicture,
          app::skinPressedPicture, app::dialArrowPicture}) {
        SCOPED_TRACE(picture.resource);
        const QImage plain = app::loadPicture(picture, 1);
        // A scale of 1.5 gets the 2x drawing, with a device pixel ratio of 2 and the same logical
        // size as the plain picture.
        const QImage sharp = app::loadPicture(picture, 1.5);
        ASSERT_FALSE(plain.isNull());
        ASSERT_FALSE(sharp.isNull());
        EXPECT_EQ(plain.devicePixelRatio(), 1);
        EXPECT_EQ(sharp.devicePixelRatio(), 2);
        EXPECT_EQ(sharp.size(), plain.size() * 2);
        EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(plain.size()));
    }
    // A resource that does not exist gives a null image rather than a fallback.
    EXPECT_TRUE(app::loadPicture({0, ":/pictures/none.png"}, 2).isNull());
    const QList<QSize> iconSizes = app::loadIcon(app::appIconPicture).availableSizes();
    // The icon offers 64 and 128 pixel sizes, so it has both the 1x and the 2x drawing.
    EXPECT_TRUE(iconSizes.contains(QSize(64, 64)));
    EXPECT_TRUE(iconSizes.contains(QSize(128, 128))) << "the window's icon at 2x";
}

TEST_F(Skin, AKeyLightsUnderThePointerShowsPressedAndGoesBackOnRelease) {
    const app::Skin& skin = phone.dialog().skin();
    // Row 4 is the key for digit 5, as the "5" typed on press confirms.
    const int five = 4;
    QPoint at = centre(five);
    // A pixel of the key where the three pictures differ.
    QPoint probe;
    // Searches the key's area for a pixel where both the hover and the pressed pictures differ
    // from the normal one. A null point means no such pixel was found.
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
    // The digit is typed on the press, not on the release.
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
    // Registers itself as the desktop handler for http URLs, so an http URL opened through
    // QDesktopServices calls take instead of starting a browser. The destructor removes the
    // handler again.
    UrlCatcher() { QDesktopServices::setUrlHandler("http", this, "take"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("http"); }
    QStringList urls;
public slots:
    void take(const QUrl& url) { urls << url.toString(QUrl::FullyEncoded); }
};

TEST_F(Skin, EveryKeyDoesItsAction) {
    // A full click: move, so the key is under the pointer, then press, then release, all at the
    // key's centre.
    auto click = [&](int row) {
        move(centre(row));
        press(centre(row));
        release(centre(row));
    };
    // Rows 0 to 11 type the digits 1 to 0, then star and hash, in that order.
    for (int row = 0; row < 12; ++row) {
        click(row);
    }
    EXPECT_EQ(phone.dialEdit()->text(), "1234567890*#");
    click(app::ClearKey);
    EXPECT_EQ(phone.dialEdit()->text(), "1234567890*");
    click(app::HangUpKey);
    // end()[-2] is the next-to-last status. With no call, the hang-up key leaves "Ready" and then
    // shows "Call Released".
    EXPECT_EQ(phone.statuses.end()[-2], "Zundial 4.03b\nReady");
    EXPECT_EQ(phone.statuses.back(), "Call Released") << "the hang-up key with no call";

    UrlCatcher catcher;
    phone.core().settings.phoneSettings.account = u"12 34&x";
    click(app::CallRecordsKey);
    // The account goes into the query string percent-encoded: the space becomes %20 and the
    // ampersand becomes %26.
    EXPECT_EQ(catcher.urls, QStringList{"http://cdr.zundial.example/CDRs.aspx?user=12%2034%26x"});

    // The menu key: the pressed look comes only once the sheet has closed.
    bool sheetShown = false;
    // Starts as true, so a timer that never ran would also fail the check.
    bool pressedWhileOpen = true;
    move(centre(app::MenuKey));
    // The press on the menu key opens the option sheet and does not return until the sheet closes.
    // This zero-delay timer therefore runs inside the sheet's event loop, records the state, and
    // closes the sheet.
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
    // One speaker-up click and two mic-down clicks leave the speaker volume at 60 and the mic
    // volume at 30.
    EXPECT_EQ(levels.speakerVolume, 60);
    EXPECT_EQ(levels.micVolume, 30);

    click(app::MinimiseKey);
    EXPECT_TRUE(waitUntil([&] { return phone.dialog().isMinimized(); }));
    // The window is restored before Close is clicked, so the click lands on a visible window.
    // Close ends the dialog as rejected.
    phone.dialog().showNormal();
    click(app::CloseKey);
    EXPECT_EQ(phone.dialog().result(), QDialog::Rejected);
}

// What a screen reader finds on the window: after the window's own controls (the dial box, the
// status fields with their texts as names), the 23 keys as buttons with their names, each at its
// key's place, found there, and pressed through the accessibility interface as by a click.
TEST_F(Skin, TheKeysAreAccessibleButtonsThatPress) {
    app::CZundialDlg& dialog = phone.dialog();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&dialog);
    ASSERT_NE(window, nullptr);
    std::map<QString, QAccessibleInterface*> buttons;
    std::map<QString, QAccessibleInterface*> fields;  // by description
    // The window's accessible children are split by role. Buttons are keyed by name, and all other
    // children, such as the status fields, by description.
    for (int i = 0; i < window->childCount(); ++i) {
        QAccessibleInterface* child = window->child(i);
        ASSERT_NE(child, nullptr) << i;
        EXPECT_EQ(window->indexOfChild(child), i);
        EXPECT_EQ(child->parent(), window);
        if (child->role() == QAccessible::Button) {
            buttons[child->text(QAccessible::Name)] = child;
        } else {
            fields[child->text(QAccessible::Description)] = child;
        }
    }
    // The names follow the hot-area rows, so names[row] belongs to hotAreas[row].
    const QStringList names = {"Digit 1",
                               "Digit 2",
                               "Digit 3",
                               "Digit 4",
                               "Digit 5",
                               "Digit 6",
                               "Digit 7",
                               "Digit 8",
                               "Digit 9",
                               "Digit 0",
                               "Star",
                               "Hash",
                               "Call",
                               "Hang up",
                               "Call records",
                               "Clear",
                               "Microphone volume up",
                               "Microphone volume down",
                               "Volume up",
                               "Volume down",
                               "Close",
                               "Minimise",
                               "Menu"};
    ASSERT_EQ(buttons.size(), 23u);
    for (int row = 0; row < 23; ++row) {
        SCOPED_TRACE(names[row].toStdString());
        // A count of exactly 1 also shows that no two keys share a name, since a duplicate name
        // would overwrite an earlier entry in the map.
        ASSERT_EQ(buttons.count(names[row]), 1u);
        QAccessibleInterface* button = buttons[names[row]];
        const QRect area = hotAreas[std::size_t(row)].drawn();
        // The accessible rectangle is the key's drawn area mapped to screen coordinates.
        EXPECT_EQ(button->rect(), QRect(dialog.mapToGlobal(area.topLeft()), area.size()));
        EXPECT_EQ(window->childAt(button->rect().center().x(), button->rect().center().y()),
                  button);
        EXPECT_FALSE(button->state().disabled);
        ASSERT_NE(button->actionInterface(), nullptr);
        EXPECT_EQ(button->actionInterface()->actionNames(),
                  QStringList{QAccessibleActionInterface::pressAction()});
    }
    ASSERT_EQ(fields.count("Status"), 1u);
    EXPECT_EQ(fields["Status"]->role(), QAccessible::StaticText);
    EXPECT_EQ(fields["Status"]->text(QAccessible::Name), "Zundial 4.03b\nReady");
    EXPECT_EQ(fields.count("Rate") + fields.count("Charge") + fields.count("Call time"), 3u);

    auto press = [&](const char* name) {
        buttons[name]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    };
    press("Digit 5");
    press("Digit 1");
    press("Clear");
    press("Star");
    // Digits 5 and 1 are typed, Clear removes the 1, and Star is added, which leaves "5*". The
    // press action may take effect through the event loop, so the check polls.
    EXPECT_TRUE(waitUntil([&] { return phone.dialEdit()->text() == "5*"; }))
        << phone.dialEdit()->text().toStdString();
    press("Volume up");
    press("Hang up");
    EXPECT_TRUE(
        waitUntil([&] { return fields["Status"]->text(QAccessible::Name) == "Call Released"; }));
    EXPECT_EQ(phone.core().settings.phoneSettings.speakerVolume, 60);

    // While the option sheet is open the keys are disabled and a press does nothing.
    bool disabledWhileOpen = false;
    QString textWhileOpen;
    // The menu press may block while the sheet is modal, so this repeating timer checks every 20
    // ms for the sheet. Once it finds the sheet, it records the state, tries a digit, stops
    // itself, and closes the sheet.
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() == &dialog.optionSheet()) {
            disabledWhileOpen = buttons["Digit 7"]->state().disabled;
            press("Digit 7");
            test::spinEvents(50);
            textWhileOpen = phone.dialEdit()->text();
            closer.stop();
            dialog.optionSheet().reject();
        }
    });
    closer.start();
    press("Menu");
    EXPECT_TRUE(waitUntil([&] { return !closer.isActive(); }));
    EXPECT_TRUE(disabledWhileOpen);
    EXPECT_EQ(textWhileOpen, "5*");
    // The window is back at 241 x 500 once the sheet has closed.
    EXPECT_EQ(dialog.size(), QSize(241, 500)) << "the sheet gives the window back its size";
}

}  // namespace
}  // namespace zundial::test

#include "skin_test.moc"
