// The 23 hot areas of the phone picture, and what the pointer does over them: lights the area
// under it, runs an area's action on a press and shows it pressed until the release, or drags
// the window when the press fell on no area. Window thread.
#pragma once

#include <QPoint>
#include <QRect>
#include <array>

namespace zundial::app {

struct HotArea {
    int action;    // 0 .. 22, the row's number
    char16_t key;  // the character of the twelve keypad keys, else 0
    int left, top, right, bottom;
    // All four bounds are exclusive for the pointer, inclusive for drawing.
    bool contains(int x, int y) const { return left < x && x < right && top < y && y < bottom; }
    QRect drawn() const { return QRect(QPoint(left, top), QPoint(right, bottom)); }
};

enum HotAreaAction : int {
    CallKey = 12,
    HangUpKey = 13,
    CallRecordsKey = 14,
    ClearKey = 15,
    MicUpKey = 16,
    MicDownKey = 17,
    SpeakerUpKey = 18,
    SpeakerDownKey = 19,
    CloseKey = 20,
    MinimiseKey = 21,
    MenuKey = 22,
};

extern const std::array<HotArea, 23> hotAreas;

enum HotAreaPicture { HoverPicture = 0, PressPicture = 1, NormalPicture = 2 };

class HotAreaPointer {
public:
    class View {
    public:
        // Copies the rectangle (bounds included) from the chosen picture onto the window.
        virtual void drawHotArea(HotAreaPicture picture, const QRect& area) = 0;
        virtual void runAction(const HotArea& area) = 0;
        // The press fell on no area: the window follows the pointer until the release.
        virtual void dragWindow(QPoint at) = 0;

    protected:
        ~View() = default;
    };

    explicit HotAreaPointer(View& view) : view_(view) {}

    void mouseMove(int x, int y);
    void leftButtonDown(int x, int y);
    void leftButtonUp();

    // The first row (of the first hotAreaCount) that contains the point, or -1.
    int find(int x, int y) const;

    int hotAreaCount = 0;  // 23 once the window is initialised
    int hoverIndex = -1;
    int drawnArea = -1;
    QRect drawnRect;
    bool pressShown = false;
    bool dragPending = false;

private:
    void draw(int row, HotAreaPicture picture);

    View& view_;
};

}  // namespace zundial::app
