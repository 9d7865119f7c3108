/*
 * Exposes the main window's hot areas to Qt accessibility as buttons without widgets. A factory,
 * installed once, gives the main window a PhoneWindowAccess, which lists Qt's own child widgets
 * first and then one HotAreaButton per row. Each button is created and registered on first request
 * and kept by id. Each one takes its bounds from hotAreas and its name from hotAreaName, and
 * presses through the window's pressHotArea, but only while the window takes input.
 */
#include "app/hot_area_access.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QPointer>
#include <array>

#include "app/hot_areas.h"
#include "app/zundial_dlg.h"

namespace zundial::app {
namespace {

// 23, the size of the hot area table; the buttons follow the widgets in the child order.
constexpr int areaCount = static_cast<int>(hotAreas.size());

// One hot area: a button with no widget of its own, owned by Qt's accessibility cache.
class HotAreaButton final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    HotAreaButton(CZundialDlg* window, int row) : window_(window), row_(row) {}

    // The button can outlive its window in the cache: once the window is destroyed the QPointer
    // reads null and the interface reports itself invalid.
    bool isValid() const override { return !window_.isNull(); }
    // No QObject stands behind a hot area; it is reached only through the window's interface.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return window_ ? window_->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(window_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? hotAreaName(row_) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!window_) {
            return {};
        }
        // The drawn rectangle, bounds included, moved from window to screen coordinates: with the
        // window at (100, 50), the Call key's corner (39, 298) lands at (139, 348).
        const QRect area = hotAreas[static_cast<std::size_t>(row_)].drawn();
        return QRect(window_->mapToGlobal(area.topLeft()), area.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!window_ || !window_->isVisible() || window_->isMinimized()) {
            state.invisible = true;
        }
        if (!takesInput()) {
            state.disabled = true;
        }
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // A press while the window takes no input is dropped without a word.
        if (name == pressAction() && takesInput()) {
            window_->pressHotArea(row_);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // While the option sheet or a message box runs modally the window takes no input, and
    // neither do its keys; nor before the window is initialised.
    bool takesInput() const {
        // hotAreaCount is 0 before the window is initialised, so every row is then out of range
        // and disabled.
        if (!window_ || !window_->isEnabled() || row_ >= window_->pointer().hotAreaCount) {
            return false;
        }
        QWidget* modal = QApplication::activeModalWidget();
        // Input goes on while no modal widget runs, or while the window itself is the modal one.
        return modal == nullptr || modal == window_;
    }

    QPointer<CZundialDlg> window_;
    int row_;
};

// The main window: its child widgets as Qt lists them, then the keys.
class PhoneWindowAccess final : public QAccessibleWidget {
public:
    explicit PhoneWindowAccess(CZundialDlg* window)
        : QAccessibleWidget(window, QAccessible::Window) {}
    // The buttons live in Qt's registry, so they are deleted here by id; rows never asked for keep
    // id 0 and are skipped.
    ~PhoneWindowAccess() override {
        for (QAccessible::Id id : ids_) {
            if (id != 0) {
                QAccessible::deleteAccessibleInterface(id);
            }
        }
    }

    int childCount() const override { return QAccessibleWidget::childCount() + areaCount; }
    QAccessibleInterface* child(int index) const override {
        const int widgets = QAccessibleWidget::childCount();
        if (index < widgets) {
            return QAccessibleWidget::child(index);
        }
        // Example: with 5 child widgets, index 5 is row 0 (key 1) and index 27 is row 22 (Menu).
        return button(index - widgets);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int row = 0; row < areaCount; ++row) {
            // Only rows already registered are compared, so the search never creates a button.
            if (ids_[static_cast<std::size_t>(row)] != 0 && button(row) == child) {
                return QAccessibleWidget::childCount() + row;
            }
        }
        return QAccessibleWidget::indexOfChild(child);
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint at = widget()->mapFromGlobal(QPoint(x, y));
        auto* window = static_cast<CZundialDlg*>(widget());
        // A point inside a hot area gives that area's button; elsewhere Qt's widget search
        // answers.
        const int row = window->pointer().find(at.x(), at.y());
        return row >= 0 ? button(row) : QAccessibleWidget::childAt(x, y);
    }

private:
    QAccessibleInterface* button(int row) const {
        if (row < 0 || row >= areaCount) {
            return nullptr;
        }
        // Created lazily and kept in the mutable id table, so a const query may register the
        // button.
        QAccessible::Id& id = ids_[static_cast<std::size_t>(row)];
        if (id == 0) {
            id = QAccessible::registerAccessibleInterface(
                new HotAreaButton(static_cast<CZundialDlg*>(widget()), row));
        }
        return QAccessible::accessibleInterface(id);
    }

    mutable std::array<QAccessible::Id, hotAreas.size()> ids_{};
};

QAccessibleInterface* phoneWindowFactory(const QString&, QObject* object) {
    // Only the main window class gets this interface; for any other object the factory returns
    // null.
    if (auto* window = qobject_cast<CZundialDlg*>(object)) {
        return new PhoneWindowAccess(window);
    }
    return nullptr;
}

}  // namespace

QString hotAreaName(int row) {
    // Rows 0 to 11 are the keypad, named after their key character: row 4 gives "Digit 5".
    if (row >= 0 && row < 12) {
        const char16_t key = hotAreas[static_cast<std::size_t>(row)].key;
        if (key == u'*') {
            return QStringLiteral("Star");
        }
        if (key == u'#') {
            return QStringLiteral("Hash");
        }
        return QStringLiteral("Digit %1").arg(QChar(key));
    }
    switch (row) {
        case CallKey:
            return QStringLiteral("Call");
        case HangUpKey:
            return QStringLiteral("Hang up");
        case CallRecordsKey:
            return QStringLiteral("Call records");
        case ClearKey:
            return QStringLiteral("Clear");
        case MicUpKey:
            return QStringLiteral("Microphone volume up");
        case MicDownKey:
            return QStringLiteral("Microphone volume down");
        case SpeakerUpKey:
            return QStringLiteral("Volume up");
        case SpeakerDownKey:
            return QStringLiteral("Volume down");
        case CloseKey:
            return QStringLiteral("Close");
        case MinimiseKey:
            return QStringLiteral("Minimise");
        case MenuKey:
            return QStringLiteral("Menu");
        default:
            return {};
    }
}

void installHotAreaAccess() {
    // A function-local static is initialised once per process, so repeated calls install the
    // factory only once.
    static const bool installed = [] {
        QAccessible::installFactory(phoneWindowFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace zundial::app
