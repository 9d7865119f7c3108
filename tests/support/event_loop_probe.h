// How long the window thread keeps events waiting while a test runs its event loop: a timer
// that asks to tick every 2 ms notes the longest gap between two of its ticks, and key presses
// posted to a widget note how long each waited before the widget saw it.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

namespace zundial::test {

class EventLoopProbe final : public QObject {
public:
    // Starts ticking at once; keys go to `keyTarget`.
    explicit EventLoopProbe(QWidget* keyTarget);
    ~EventLoopProbe() override;

    // Posts a press of the right arrow key, which the phone passes on to the dial box as it is,
    // unless the previous one is still waiting.
    void postKey();

    qint64 longestTickGapMs() const { return longestTickGapMs_; }
    qint64 longestKeyWaitMs() const { return longestKeyWaitMs_; }
    int keysPosted() const { return keysPosted_; }
    int keysSeen() const { return keysSeen_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* keyTarget_;
    QTimer ticker_;
    QElapsedTimer sinceTick_;
    QElapsedTimer sinceKey_;
    bool keyWaiting_ = false;
    qint64 longestTickGapMs_ = 0;
    qint64 longestKeyWaitMs_ = 0;
    int keysPosted_ = 0;
    int keysSeen_ = 0;
};

}  // namespace zundial::test
