/*
 * Gives ScreenField its accessibility: an interface that reports the label as static text with
 * Qt's text interface, so a screen reader can read its words, ask where a character is drawn and
 * which character lies under a point. The first ScreenField built installs a factory that answers
 * only for ScreenField objects. Geometry queries lay the text out again on each call, so they
 * follow the current text, font and width without stored state. tellTextChanged compares with the
 * text last reported and sends one update per change.
 */
#include "app/screen_field.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>

namespace zundial::app {
namespace {

// The field's interface: static text named by its text, as Qt gives any label, with the text
// interface beside it. The field shows no cursor and no selection.
class ScreenFieldAccess final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ScreenFieldAccess(ScreenField* field)
        : QAccessibleWidget(field, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        // An accessible name set on the field wins; otherwise the shown text serves as the name.
        if (t == QAccessible::Name && field()->accessibleName().isEmpty()) {
            return field()->text();
        }
        return QAccessibleWidget::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // Only the text interface is this object itself; every other interface type is left to
        // QAccessibleWidget.
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this)
                                                  : QAccessibleWidget::interface_cast(type);
    }

    // With no selection and no cursor, these queries report an empty selection at 0 and every
    // request to change one is ignored.
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}

    // An end of -1 reads to the end of the text.
    QString text(int startOffset, int endOffset) const override {
        const QString shown = field()->text();
        // Offsets are clamped to the text: on "Ready", start 2 and end 99 give "ady"; a start
        // after the end gives empty text.
        if (endOffset < 0 || endOffset > shown.size()) {
            endOffset = static_cast<int>(shown.size());
        }
        if (startOffset < 0 || startOffset > endOffset) {
            return {};
        }
        return shown.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(field()->text().size()); }

    // In screen coordinates, as assistive technology asks.
    QRect characterRect(int offset) const override {
        QTextLayout layout;
        layOut(layout);
        const QTextLine line = layout.lineForTextPosition(offset);
        // An offset equal to the length is rejected even when a line holds that position, since no
        // character sits there.
        if (!line.isValid() || offset >= characterCount()) {
            return {};
        }
        const qreal left = line.cursorToX(offset);
        const qreal right = line.cursorToX(offset + 1);
        // The width is at least 1 so a zero-width character still gives a rectangle; coordinates
        // are relative to the contents' top left until mapToGlobal moves them to the screen.
        const QRectF place(left, line.y(), std::max<qreal>(right - left, 1), line.height());
        return place.toAlignedRect().translated(
            field()->mapToGlobal(field()->contentsRect().topLeft()));
    }
    int offsetAtPoint(const QPoint& point) const override {
        // The point is brought into the same contents-relative coordinates layOut places lines in;
        // a point beside every line's drawn text gives -1.
        const QPoint at = field()->mapFromGlobal(point) - field()->contentsRect().topLeft();
        QTextLayout layout;
        layOut(layout);
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            if (at.y() >= line.y() && at.y() < line.y() + line.height() && at.x() >= 0 &&
                at.x() < line.naturalTextWidth()) {
                return line.xToCursor(at.x(), QTextLine::CursorOnCharacter);
            }
        }
        return -1;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    ScreenField* field() const { return static_cast<ScreenField*>(widget()); }

    // The text laid out as the label draws it: wrapped at word boundaries within its contents,
    // from the top left, each line below the last by the font's leading.
    void layOut(QTextLayout& layout) const {
        QString shown = field()->text();
        // Each '\n' becomes QChar::LineSeparator, the character QTextLayout breaks a line at.
        shown.replace(u'\n', QChar::LineSeparator);
        layout.setText(shown);
        layout.setFont(field()->font());
        QTextOption option;
        option.setWrapMode(field()->wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
        layout.setTextOption(option);
        const qreal leading = QFontMetricsF(field()->font()).leading();
        // Lines wrap at the contents width, matching the contentsRect offset the coordinate
        // conversions use.
        const int width = field()->contentsRect().width();
        qreal y = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height() + leading;
        }
        layout.endLayout();
    }
};

// For any object that is not a ScreenField, nullptr leaves its interface to Qt.
QAccessibleInterface* screenFieldFactory(const QString&, QObject* object) {
    if (auto* field = qobject_cast<ScreenField*>(object)) {
        return new ScreenFieldAccess(field);
    }
    return nullptr;
}

}  // namespace

ScreenField::ScreenField(QWidget* parent) : QLabel(parent) {
    // A function-local static runs the installation once per process, however many fields are
    // built.
    static const bool installed = [] {
        QAccessible::installFactory(screenFieldFactory);
        return true;
    }();
    (void)installed;
}

void ScreenField::tellTextChanged() {
    const QString shown = text();
    if (shown == told_) {
        return;
    }
    // The event replaces the whole old text from position 0; told_ starts empty, so the first
    // change reports the text as replacing nothing.
    QAccessibleTextUpdateEvent event(this, 0, told_, shown);
    QAccessible::updateAccessibility(&event);
    told_ = shown;
}

}  // namespace zundial::app
